#!/usr/bin/env bash
# Starts the standalone application with no audio device, waits for its
# window, asks it to quit (SIGINT, which JUCE turns into a normal quit) and
# expects a clean exit.
set -u
app="$1"
[ -x "$app" ] || { echo "no standalone application at $app"; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# A private home keeps the app's settings and recordings out of the user's.
HOME="$home" XDG_CONFIG_HOME="$home/.config" "$app" &
pid=$!

shown=0
for _ in $(seq 1 60); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"DRAVEL'; then
    shown=1
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done

if [ "$shown" -ne 1 ]; then
  echo "the DRAVEL window never appeared"
  kill -9 "$pid" 2>/dev/null
  exit 1
fi

kill -INT "$pid"
for _ in $(seq 1 40); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.25
done
if kill -0 "$pid" 2>/dev/null; then
  echo "DRAVEL did not quit when asked"
  kill -9 "$pid"
  exit 1
fi
wait "$pid"
status=$?
echo "window shown, exit status $status"
exit "$status"
