#!/usr/bin/env bash
# Installs the Debian packages, builds everything into build/ and starts the tool with the
# shipped skin file. On a machine without a display it starts the tool on a virtual display
# (Xvfb), saves screenshots of its first window (build/screenshot.png) and, after Start, of
# the start screen (build/screenshot-start-screen.png), and stops again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

cmake -S . -B build -G Ninja
cmake --build build

tool=build/bin/tambrix
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$tool" "$@"
fi

echo "No display found (DISPLAY and WAYLAND_DISPLAY are empty): starting the tool on a" \
     "virtual display to take a screenshot."
screenshot=build/screenshot.png
display_file=$(mktemp)

# Xvfb picks a free display number itself and writes it to the file
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
tool_pid=
stop() {
    [ -n "$tool_pid" ] && kill "$tool_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -f "$display_file"
}
trap stop EXIT

for _ in $(seq 50); do
    [ -s "$display_file" ] && break
    sleep 0.2
done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$display_file")"
echo "Virtual display: $DISPLAY"

"$tool" "$@" &
tool_pid=$!

# the first window is the start window (or a message box when the skin file is missing)
window=
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$tool_pid" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$tool_pid" 2>/dev/null || { echo "The tool ended before it showed a window" >&2; exit 1; }
    sleep 0.2
done
[ -n "$window" ] || { echo "No window of the tool appeared" >&2; exit 1; }
sleep 1 # let it paint

import -window root "$screenshot"
echo "Screenshot of the tool's first window: $(pwd)/$screenshot"

# Start on the start window leads to the main window and its start screen
[ "$(xdotool getwindowname "$window" 2>/dev/null || true)" = "Start" ] || exit 0
xdotool key Tab Return # Close holds the focus; Tab moves it to Start
start_screen=
for _ in $(seq 50); do
    start_screen=$(xdotool search --onlyvisible --name '^Start Screen$' 2>/dev/null | head -n 1 || true)
    [ -n "$start_screen" ] && break
    sleep 0.2
done
[ -n "$start_screen" ] || { echo "The start screen did not appear" >&2; exit 1; }
sleep 1 # let it paint
import -window root build/screenshot-start-screen.png
echo "Screenshot of the start screen: $(pwd)/build/screenshot-start-screen.png"
