#!/usr/bin/env bash
# make demo's renders: the demo loop through DRAVEL at three dial positions
# and one preset of each family. Each file gets a line saying what to listen
# for, printed and kept in OUT/NOTES.txt as file, the render's options and the
# note, tab-separated; a test renders the demo and measures every claim the
# dial renders' notes make.
set -euo pipefail
BUILD=${1:-build}
OUT=${2:-out}
render="$BUILD/tools/dravel-render"
mkdir -p "$OUT"
notes="$OUT/NOTES.txt"
: >"$notes"

note() { # file options note
  printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$notes"
  echo "$OUT/$1: $3"
}

render() { # file options note
  # The options are plain words, split on purpose.
  # shellcheck disable=SC2086
  "$render" "$OUT/demo-loop.wav" "$OUT/$1" --bpm 124 $2 >/dev/null
  note "$1" "$2" "$3"
}

"$BUILD/tools/dravel-demo-loop" "$OUT/demo-loop.wav" --bars 8 --bpm 124 >/dev/null
note demo-loop.wav "" "the input: a straight 124 BPM drum loop of 8 bars, with a chord stab"

render dial-30.wav "--tail 2 --set dravel=0.3" \
  "DRAVEL at 30 %: the swing alone, hats and snares pulled toward the groove by a few ms, the kick where it was"
render dial-60.wav "--tail 2 --set dravel=0.6" \
  "DRAVEL at 60 %: plus the tape, whose wow, drift and time lean move the hats back and forth"
# At the first preset's own amounts a hit is seldom thrown and the room is
# faint; here both, and icing, are turned up and every kind of hit may be thrown.
render dial-95.wav "--tail 4 --set dravel=0.95 --set kast=0.8 --set kast_klick=1 --set kast_tick=1 --set kast_brus=1 --set rum=1 --set storlek=0.9 --set isbildning=0.9" \
  "everything: dub throws of single hits echoing a dotted eighth (363 ms) apart, the chord-tuned room ringing on after the loop stops, icing repeating a sixteenth near the end of bars 4 and 8"

# --print-params: id, English name, value, then the text from column 49.
value() { awk -v id="$1" '$1 == id { print substr($0, 49); exit }'; }
while read -r index family; do
  params=$("$render" --preset "$index" --print-params)
  name=$("$render" --list-presets | awk -v i="$index" '$1 == i { $1 = ""; sub (/^ +/, ""); print; exit }')
  render "preset-$index.wav" "--tail 2 --preset $index" \
    "the $family preset \"$name\" (its settings: groove $(value dna <<<"$params") at $(value svang <<<"$params"), throw amount $(value kast <<<"$params"), echo feedback $(value aterkoppling <<<"$params"), room $(value rum <<<"$params"), breathing filter $(value filter <<<"$params"))"
done <<'FAMILIES'
0 SNETT
8 DUB
16 MIKROHUS
24 MINIMAL-2005
32 TRUMBUSS
40 HELA-LATEN
FAMILIES
