#!/usr/bin/env bash
# The tool end to end: the real program on a virtual X display (Xvfb), driven with real
# mouse and keyboard input (xdotool) through the start screen's three roads and out again by
# File › exit and the close box, with the results checked on disk (ImageMagick reads the
# pictures). Every wait is bounded.
#   tambrix_e2e.sh TOOL SKIN COLOURWINDOW [ROAD...]
# roads: capture (on the bare X server), capture_wm (under the openbox window manager),
# single, batch; all of them by default.
# Exit codes: 0 passed, 1 failed, 77 skipped (Xvfb is not installed).
set -Eeuo pipefail

tool_src=$1
skin_src=$2
colour_window=$3
shift 3
roads=("$@")
[ ${#roads[@]} -gt 0 ] || roads=(capture capture_wm single batch)

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "SKIP: Xvfb is not installed (Debian package xvfb), so there is no display to run the tool on"
    exit 77
fi
for needed in xdotool convert identify openbox xprop; do
    command -v "$needed" >/dev/null 2>&1 || { echo "FAIL: $needed is missing (tools/debian-packages.txt)"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
tool_pid=
colour_pid=
wm_pid=
cleanup() {
    for pid in $tool_pid $colour_pid $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $tool_pid $colour_pid $wm_pid $xvfb_pid; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    trap - ERR
    echo "FAIL: $*"
    if [ -n "${DISPLAY:-}" ]; then
        import -window root "$work/failure.png" 2>/dev/null \
            && cp "$work/failure.png" "${TMPDIR:-/tmp}/tambrix_e2e_failure.png" \
            && echo "screen at the failure: ${TMPDIR:-/tmp}/tambrix_e2e_failure.png"
    fi
    [ -f "$work/tool.log" ] && sed 's/^/tool: /' "$work/tool.log"
    [ -f "$work/openbox.log" ] && sed 's/^/openbox: /' "$work/openbox.log"
    exit 1
}
# any command that fails outside a check ends the run with its line, not silently
trap 'fail "line $LINENO: $BASH_COMMAND failed"' ERR

# wait_until SECONDS WHAT COMMAND...: runs COMMAND every 0.1 s until it succeeds
wait_until() {
    local seconds=$1 what=$2
    shift 2
    local tries=$((seconds * 10))
    for ((i = 0; i < tries; i++)); do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    fail "waited ${seconds}s for $what"
}

# The visible window whose title is exactly TITLE.
# The search itself can fail while another window is being destroyed; that counts as none.
window() {
    { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; } | head -n 1
}
has_window() { [ -n "$(window "$1")" ]; }
# The window titled TITLE has the keyboard focus (it, or a window inside it).
has_focus() {
    local id focus
    id=$(window "$1")
    focus=$(xdotool getwindowfocus 2>/dev/null) || return 1
    [ -n "$id" ] && { [ "$focus" = "$id" ] || [ "$(xdotool getwindowname "$focus" 2>/dev/null)" = "$1" ]; }
}
no_window() { [ -z "$(window "$1")" ]; }
title_of_main() { xdotool getwindowname "$(window "$1")" 2>/dev/null; }
main_title_has() {
    local id
    id=$(xdotool search --onlyvisible --name "^Image Tambrix" 2>/dev/null | head -n 1)
    [ -n "$id" ] && xdotool getwindowname "$id" | grep -qF -- "$1"
}

# click TITLE X Y: a left click at (X, Y) inside the window titled TITLE
click() {
    local id='' tries
    for ((tries = 0; tries < 50; tries++)); do
        id=$(window "$1")
        [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || fail "no window \"$1\" to click in"
    xdotool mousemove --sync --window "$id" "$2" "$3" click 1
}

# shows_at TITLE X Y COLOUR: the screen at (X, Y) inside the window titled TITLE is not
# COLOUR, that is the window is back over what lay behind it
shows_at() {
    local id X Y
    id=$(window "$1")
    [ -n "$id" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$id")"
    X=$((X + $2)) Y=$((Y + $3))
    # a window on its way back from a window manager's icon may still lie off the screen
    [ "$X" -ge 0 ] && [ "$X" -lt 1280 ] && [ "$Y" -ge 0 ] && [ "$Y" -lt 800 ] || return 1
    [ "$(convert "x:root[1x1+$X+$Y]" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')" != "${4^^}" ]
}

# click_until TITLE X Y WHAT COMMAND...: clicks until COMMAND succeeds, three times at most,
# each given 3 s. A click that comes within moments of a dialog closing can reach a button
# that the dialog's answer has not enabled yet; a person never clicks that fast.
click_until() {
    local title=$1 x=$2 y=$3 what=$4
    shift 4
    for ((attempt = 0; attempt < 3; attempt++)); do
        click "$title" "$x" "$y"
        for ((i = 0; i < 30; i++)); do
            if "$@" >/dev/null 2>&1; then
                return 0
            fi
            sleep 0.1
        done
    done
    fail "clicked three times for $what"
}

# Types a text into the focused window, then Return.
type_line() {
    xdotool type --delay 5 -- "$1"
    xdotool key Return
}

# --- the virtual display ---
display_file="$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
wait_until 10 "Xvfb to start" test -s "$display_file"
DISPLAY=":$(head -n 1 "$display_file")"
export DISPLAY
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# the tool with its skin in a folder of its own, where it also keeps its settings file
mkdir -p "$work/app"
cp "$tool_src" "$work/app/tambrix"
cp "$skin_src" "$work/app/tambrix.skn"

# Starts the tool, passes the start window and waits for the start screen.
start_tool() {
    (cd "$work" && exec "$work/app/tambrix" >"$work/tool.log" 2>&1) &
    tool_pid=$!
    wait_until 20 "the start window" has_focus "Start"
    # Close holds the focus; Tab moves it to Start
    xdotool key Tab Return
    wait_until 20 "the start screen" has_window "Start Screen"
}

stop_tool() {
    kill "$tool_pid" 2>/dev/null || true
    wait "$tool_pid" 2>/dev/null || true
    tool_pid=
}

# The tool has ended: its process is gone or only waits to be reaped.
tool_ended() {
    [ ! -e "/proc/$tool_pid" ] || grep -q '^[0-9]* (.*) Z' "/proc/$tool_pid/stat"
}

# Waits for the tool to end by itself, as it does once its main window has closed, and checks
# that it ended normally.
tool_ends() {
    local code=0
    wait_until 10 "the tool to end" tool_ended
    wait "$tool_pid" || code=$?
    tool_pid=
    [ "$code" -eq 0 ] || fail "the tool ended with exit code $code"
}

# A message box of the tool has the focus: it is titled with the program's name alone, the
# main window with the picture's name after it.
question_shown() { has_focus "Image Tambrix"; }
# A menu of the tool is open: a visible window of a menu's kind (it has no title to find it by).
menu_open() {
    local id
    for id in $(xdotool search --onlyvisible --class '^tambrix$' 2>/dev/null); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_MENU\b' && return 0
    done
    return 1
}

# menu_exit MAIN: File › exit in the main window titled MAIN
menu_exit() {
    click_until "$1" 19 8 "the File menu" menu_open
    xdotool key x # e&xit
}

# close_box TITLE: a click on the close box of the window titled TITLE, the rightmost button of
# the title bar that the window manager draws above it, as wide as the bar is high
close_box() {
    local id right top x y w
    id=$(window "$1")
    [ -n "$id" ] || fail "no window \"$1\" to close"
    IFS=', ' read -r _ right top _ \
        <<<"$(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //')"
    [ "${top:-0}" -gt 0 ] || fail "the window \"$1\" has no title bar"
    eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X/ { print "x=" $4 }
        /Absolute upper-left Y/ { print "y=" $4 } /Width:/ { print "w=" $2 }')"
    xdotool mousemove --sync $((x + w + right - top / 2)) $((y - top / 2)) click 1
}

# choose_road TAG: clicks the title of the start screen's choice TAG (0, 1 or 2)
choose_road() {
    click_until "Start Screen" 150 $((18 + $1 * 112 + 10)) "the start screen to close" \
        no_window "Start Screen"
}

# The save dialog of the main window: types the full path and confirms.
save_as() {
    click_until "Image Tambrix.*" 112 45 "the save dialog" has_focus "Save As" # save
    type_line "$1"
    wait_until 10 "the save dialog to close" no_window "Save As"
}

# --- road 3: capture what another program shows ---
road_capture() {
    echo "road: capture"
    capture_shot "$work/shot.bmp"
    stop_tool
}

# capture_shot FILE: a window of a known colour from another process lies behind the tool; the
# capture must show it and nothing of the tool, saved as the new BMP file FILE
capture_shot() {
    local colour="#e040a0" shot=$1
    [ ! -e "$shot" ] || fail "$shot is there before the capture"
    "$colour_window" "$colour" >"$work/colour.out" 2>/dev/null &
    colour_pid=$!
    wait_until 10 "the colour window" grep -q shown "$work/colour.out"

    start_tool
    choose_road 2
    wait_until 10 "the capture wizard" has_window "Capture"
    click "Capture" 217 179 # capture
    wait_until 10 "the shot in the main window" main_title_has "[<Noname>]"
    wait_until 10 "the wizard back on the screen" shows_at "Capture" 364 255 "$colour"
    click_until "Capture" 364 255 "the capture wizard to close" no_window "Capture" # Finish

    save_as "$shot"
    wait_until 10 "the saved shot" main_title_has "[$(basename "$shot")]"
    local size colours
    size=$(identify -format "%wx%h" "$shot")
    [ "$size" = "1280x800" ] || fail "the shot is $size, not the screen's 1280x800"
    # one colour, the other program's: none of the tool's windows is in the shot
    colours=$(convert "$shot" -unique-colors -depth 8 txt:- | grep -v '^#' | awk '{print $3}')
    [ "$colours" = "${colour^^}" ] || fail "the shot holds $(echo "$colours" | wc -l) colours ($(echo "$colours" | head -n 3 | tr '\n' ' ')), not only $colour"
    kill "$colour_pid" 2>/dev/null || true
    wait "$colour_pid" 2>/dev/null || true
    colour_pid=
    echo "ok: the shot shows the other program's colour only"
}

# leave_asking SAVED: after a change to the picture saved as SAVED, the close box and
# File › exit each ask "Save changes?": Cancel keeps the tool running with the changed picture,
# No ends it with nothing written
leave_asking() {
    local main sum files
    main="Image Tambrix \\[$(basename "$1")\\]"
    sum=$(md5sum <"$1")
    files=$(ls -A "$(dirname "$1")")
    click "$main" 788 45 # rotate
    close_box "$main"
    wait_until 10 "the question on the close box" question_shown
    # Cancel: the tool runs on, and the next way out asks again as the picture is still changed
    xdotool key Escape
    wait_until 10 "the question to close" no_window "Image Tambrix"
    ! tool_ended || fail "the tool ended on Cancel"
    has_window "$main" || fail "the main window is gone after Cancel"
    menu_exit "$main"
    wait_until 10 "the question on File › exit" question_shown
    xdotool key alt+n
    tool_ends
    [ "$(md5sum <"$1")" = "$sum" ] || fail "$1 was written on leaving without saving"
    [ "$(ls -A "$(dirname "$1")")" = "$files" ] || fail "a file was written on leaving"
    echo "ok: the close box and File › exit asked first; Cancel kept the tool, No wrote nothing"
}

# browse_to PATH: picks PATH in the folder browser, which opens on the file system's root
# with nothing expanded: each part is expanded to and found by typing its name
browse_to() {
    local part
    IFS=/ read -ra parts <<<"${1#/}"
    for part in "${parts[@]}"; do
        xdotool key Right # opens the selected folder
        sleep 0.7         # its sub-folders are listed
        xdotool type --delay 10 -- "$part"
        sleep 0.6 # longer than the pause that starts a new search
    done
    xdotool key Return
    wait_until 10 "the folder browser to close" no_window "Browse For Folder"
}

# mostly_colour FILE GEOMETRY COLOUR: the fraction of the area's pixels that are not COLOUR
not_colour() {
    convert "$1" -crop "$2" +repage -fuzz 15% -fill black -opaque "$3" -fill white \
        +opaque black -format "%[fx:mean]" info:
}

# files_in FOLDER N: FOLDER holds N files
files_in() {
    [ "$(find "$1" -type f | wc -l)" -eq "$2" ]
}

# --- road 1: a folder of photos resized into another, with a footer text ---
road_batch() {
    echo "road: batch"
    local colour="#3060c0" desk="$HOME/Desktop"
    mkdir -p "$desk/photos" "$desk/resized"
    convert -size 640x480 "xc:$colour" "$desk/photos/Beach.jpg"
    convert -size 800x600 "xc:$colour" "$desk/photos/hills.JPEG"
    convert -size 1000x750 "xc:$colour" -type TrueColor "BMP3:$desk/photos/garden.bmp"
    convert -size 480x360 "xc:$colour" "$desk/photos/map.gif"
    convert -size 480x360 "xc:$colour" "$desk/photos/skipped.png" # not a batch kind
    # the wizard takes its source folder from the settings
    printf '[MAIN]\r\nSPath=%s\r\n' "$desk/photos" >"$work/app/tambrix.ini"

    start_tool
    choose_road 0
    wait_until 10 "the batch wizard" has_window "Batch Resizing"
    click "Batch Resizing" 144 156 # the size list
    xdotool key Down Down Down Return # "400 x 300 - Email or Website use"
    click_until "Batch Resizing" 585 205 "the folder browser" \
        has_focus "Browse For Folder" # Browse... for the target folder
    browse_to "$desk/resized"
    click "Batch Resizing" 452 252 # the footer text
    xdotool type --delay 5 -- "(c) e2e"
    click "Batch Resizing" 551 288 # RESIZE NOW
    wait_until 30 "the batch run" files_in "$desk/resized" 4
    click_until "Batch Resizing" 604 310 "the batch wizard to close" \
        no_window "Batch Resizing" # Finish
    stop_tool

    local name size
    for name in beach_w400_h300.jpg hills_w400_h300.jpeg garden_w400_h300.bmp map_w400_h300.gif; do
        [ -f "$desk/resized/$name" ] \
            || fail "no $name in the target folder: $(find "$desk/resized" -type f -printf '%f ')"
        size=$(identify -format "%wx%h" "$desk/resized/$name")
        [ "$size" = "400x300" ] || fail "$name is $size, not 400x300"
        # the footer text at the bottom, nothing above it
        awk "BEGIN { exit !($(not_colour "$desk/resized/$name" 400x40+0+260 "$colour") > 0.005) }" \
            || fail "$name has no footer text"
        awk "BEGIN { exit !($(not_colour "$desk/resized/$name" 400x220+0+0 "$colour") < 0.001) }" \
            || fail "$name is not the source's colour above the footer"
    done
    echo "ok: four photos resized to 400x300 with their footer, the PNG left alone"
}

# The same under a window manager, which minimises the tool's windows and brings them back.
road_capture_wm() {
    echo "road: capture under a window manager"
    start_wm
    capture_shot "$work/shot_wm.bmp"
    leave_asking "$work/shot_wm.bmp"
    kill "$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
    wm_pid=
}

# Starts openbox and waits until it has announced itself on the root window. A start that
# does not come up within 10 s (it ended, or never announced itself) is tried again, three
# times at most; its log is kept for the failure report.
start_wm() {
    for ((attempt = 1; attempt <= 3; attempt++)); do
        openbox >>"$work/openbox.log" 2>&1 &
        wm_pid=$!
        for ((i = 0; i < 100; i++)); do
            kill -0 "$wm_pid" 2>/dev/null || break
            if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
                return 0
            fi
            sleep 0.1
        done
        echo "openbox start $attempt did not come up" >>"$work/openbox.log"
        kill "$wm_pid" 2>/dev/null || true
        wait "$wm_pid" 2>/dev/null || true
        wm_pid=
    done
    fail "openbox did not start"
}

# --- road 2: one photo opened, resized to a preset, captioned and saved as JPEG ---
road_single() {
    echo "road: single photo"
    local colour="#c08030"
    mkdir -p "$work/pics"
    convert -size 1000x750 "xc:$colour" "$work/pics/photo.jpg"

    start_tool
    choose_road 1
    wait_until 10 "the resize dialog" has_window "Resize Image"
    click_until "Resize Image" 334 167 "the open dialog" has_focus "Open" # Browse...
    type_line "$work/pics/photo.jpg"
    wait_until 10 "the open dialog to close" no_window "Open"
    click_until "Resize Image" 199 242 "the photo in the main window" \
        main_title_has "[photo.jpg]" # OPEN NOW
    click "Resize Image" 166 155      # the size list
    xdotool key Down Down Down Return # "400 x 300 - Email or Website use"
    click_until "Resize Image" 199 276 "the resize dialog to close" \
        no_window "Resize Image" # RESIZE NOW

    click_until "Image Tambrix.*" 853 45 "the text dialog" \
        has_focus "Add Text on Photo" # the tool bar's add text button
    xdotool type --delay 5 -- "Hello e2e"
    click_until "Add Text on Photo" 339 245 "the text dialog to close" \
        no_window "Add Text on Photo" # Finish

    # the dialog starts on the JPEG entry, the opened file's kind
    save_as "$work/pics/small.jpg"
    wait_until 10 "the saved photo" main_title_has "[small.jpg]"
    # nothing changed since the save: File › exit ends the tool without a question
    menu_exit "Image Tambrix \\[small.jpg\\]"
    tool_ends

    local out="$work/pics/small.jpg"
    [ "$(identify -format "%m %wx%h" "$out")" = "JPEG 400x300" ] \
        || fail "the saved photo is $(identify -format "%m %wx%h" "$out"), not a JPEG of 400x300"
    [ "$(identify -format "%wx%h" "$work/pics/photo.jpg")" = "1000x750" ] \
        || fail "the opened photo was changed"
    # the text stamped near the bottom, the rest the photo's colour
    awk "BEGIN { exit !($(not_colour "$out" 400x60+0+240 "$colour") > 0.005) }" \
        || fail "the saved photo carries no text"
    awk "BEGIN { exit !($(not_colour "$out" 400x200+0+0 "$colour") < 0.001) }" \
        || fail "the saved photo is not the source's colour above its text"
    echo "ok: the photo saved as a 400x300 JPEG with its text; File › exit then asked nothing"
}

for road in "${roads[@]}"; do
    "road_$road"
done
echo "PASS"
