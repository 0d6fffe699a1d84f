#!/usr/bin/env bash
# make demo's render: the demo loop through DRAVEL at three dial positions and
# one preset of each family, one line per file saying what to listen for.
set -euo pipefail
BUILD=${1:-build}
OUT=${2:-out}
render="$BUILD/tools/dravel-render"
mkdir -p "$OUT"
"$BUILD/tools/dravel-demo-loop" "$OUT/demo-loop.wav" --bars 8 --bpm 124 >/dev/null
echo "$OUT/demo-loop.wav: the input, a straight 124 BPM drum loop"

dial() { # value file what-to-hear
  "$render" "$OUT/demo-loop.wav" "$OUT/$2" --bpm 124 --set dravel="$1" --tail 2 >/dev/null
  echo "$OUT/$2: DRAVEL at $(awk "BEGIN { print $1 * 100 }") % - $3"
}
dial 0.3 dial-30.wav "the swing alone: hats and snares pulled toward the groove, the kick where it was"
dial 0.6 dial-60.wav "plus tape wow, pitch drift and a time lean that returns on every downbeat"
dial 0.95 dial-95.wav "everything: dub throws of single hits, the chord-tuned room, short icing freezes"

value() { awk -v id="$1" '$1 == id { $1 = ""; $2 = ""; sub (/^ +/, ""); print; exit }'; }
while read -r index family; do
  params=$("$render" --preset "$index" --print-params)
  name=$("$render" --list-presets | awk -v i="$index" '$1 == i { $1 = ""; sub (/^ +/, ""); print; exit }')
  file="preset-$index.wav"
  "$render" "$OUT/demo-loop.wav" "$OUT/$file" --bpm 124 --preset "$index" --tail 2 >/dev/null
  echo "$OUT/$file: $family preset \"$name\" - groove $(value dna <<<"$params") at $(value svang <<<"$params")," \
       "throws $(value kast <<<"$params") (feedback $(value aterkoppling <<<"$params")), room $(value rum <<<"$params")," \
       "breathing filter $(value filter <<<"$params")"
done <<'FAMILIES'
0 SNETT
8 DUB
16 MIKROHUS
24 MINIMAL-2005
32 TRUMBUSS
40 HELA-LATEN
FAMILIES
