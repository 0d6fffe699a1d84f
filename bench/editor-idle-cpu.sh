#!/usr/bin/env bash
# CPU the standalone application uses at rest with its editor open, measured
# from /proc over a fixed interval under a virtual display. The target is
# below 2 % of one core.
#
#   bench/editor-idle-cpu.sh [build/DRAVEL_artefacts/Release/Standalone/DRAVEL] [SECONDS]
set -eu
app="${1:-build/DRAVEL_artefacts/Release/Standalone/DRAVEL}"
seconds="${2:-20}"
[ -x "$app" ] || { echo "no standalone application at $app"; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$app" "$seconds"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" "$app" &
pid=$!

# Wait for the window, then let start-up settle.
for _ in $(seq 1 60); do
  xwininfo -root -tree 2>/dev/null | grep -q '"DRAVEL' && break
  sleep 0.5
done
sleep 5

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
start=$(ticks)
sleep "$seconds"
end=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((end - start)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "standalone at rest, editor open: %.2f %% of one core over %d s\n", 100 * t / (hz * s), s }'

kill -INT "$pid"
wait "$pid" || true
