#!/usr/bin/env bash
# Makes the user guide's pictures from the real program: a virtual drive on a pseudo-terminal and
# TovoSoft under a virtual X server with a window manager, driven with xdotool through the states
# the guide shows, once per language.
#
#   tools/screenshots.sh [RUN_DIR]     # default build/run; writes docs/images/<language>/*.png
#
# Set TOVO_SHOT_DISPLAY to use another X display number than 63. Needs xvfb, openbox, xdotool,
# imagemagick, x11-utils and fonts-wqy-microhei (installed when missing, which needs root).
# Each picture is the window or dialog alone, frame and title included, as the user sees it.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
run_src=$(cd "${1:-$top/build/run}" && pwd)
out="$top/docs/images"
display_num="${TOVO_SHOT_DISPLAY:-63}"
link="/tmp/ttyTOVO$display_num"
if [ ! -x "$run_src/TovoSoft" ] || [ ! -x "$run_src/tovo-drive-sim" ]; then
    echo "screenshots: no TovoSoft or tovo-drive-sim in $run_src (build first)" >&2
    exit 2
fi

missing=""
for p in xvfb openbox xdotool imagemagick x11-utils fonts-wqy-microhei; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "screenshots: installing$missing" >&2
    # shellcheck disable=SC2086  # one word per package
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing >/dev/null
fi

# A fixed scratch folder: the log file's path shows in a picture, and should not change from run to run.
scratch="/tmp/tovo-shots-$display_num"
rm -rf "$scratch" && mkdir -p "$scratch"
pids=()
x_pids=()
stop_all() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null || true; done
    pids=()
}
trap 'stop_all; kill "${x_pids[@]}" 2>/dev/null || true; rm -rf "$scratch"' EXIT

export DISPLAY=":$display_num"
Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
x_pids+=($!)
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "screenshots: the X server on $DISPLAY did not start" >&2; exit 1; }
openbox >"$scratch/openbox.log" 2>&1 &
x_pids+=($!)

# Retries a check ten times a second until it holds or the seconds run out.
wait_for() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 10))); do
        "$@" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "screenshots: gave up after ${seconds}s waiting for: $*" >&2
    return 1
}
active_is() { [ "$(xdotool getactivewindow)" = "$1" ]; }
main_window_shown() { xdotool search --onlyvisible --name ' - TovoSoft$' >/dev/null; }

# The window that came up in front of the main window and stayed there: a progress dialog, titled
# with the program's name alone, and a window that is gone again at once are passed over.
dialog() {
    local id
    for _ in $(seq 240); do
        id=$(xdotool getactivewindow 2>/dev/null) || id=""
        if [ -n "$id" ] && [ "$id" != "$main" ] && [ "$(xdotool getwindowname "$id" 2>/dev/null)" != TovoSoft ]; then
            sleep 0.5
            if [ "$(xdotool getactivewindow 2>/dev/null)" = "$id" ]; then
                echo "$id"
                return 0
            fi
        fi
        sleep 0.25
    done
    echo "screenshots: no dialog came up in front of the main window" >&2
    return 1
}
back_to_main() {
    wait_for 30 active_is "$main"
    sleep 0.3
}
# Window-relative click, in the coordinates of the window's inside.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.4; }
keys() { xdotool key --delay 60 "$@"; sleep 0.4; }
# The virtual drive's control commands, as typed at its terminal.
drive() { echo "$*" >&3; sleep 0.3; }
shot() {
    sleep 0.6
    import -frame -window "$1" "$scratch/shot.png"
    convert "$scratch/shot.png" -strip -colors 256 "PNG8:$out/$lang/$2.png"
    echo "$out/$lang/$2.png"
}

session() {
    lang=$1
    local run="$scratch/$lang/TovoSoft"
    mkdir -p "$scratch/$lang" "$out/$lang" && cp -a "$run_src" "$run"
    printf '<?xml version="1.0" encoding="utf-8"?>\n<TovoSoft_Config>\n\t<language>%s</language>\n</TovoSoft_Config>\n' \
        "$2" >"$run/config.xml"
    rm -f "$scratch/control" && mkfifo "$scratch/control"
    (cd "$run" && exec ./tovo-drive-sim --type Tovo200 --node 1,5 --line-baud 19200 --run fwd \
        --link "$link" <"$scratch/control" >"$scratch/drive.log" 2>&1) &
    pids+=($!)
    exec 3>"$scratch/control"
    wait_for 20 test -e "$link"
    (cd "$run" && TOVOSOFT_EXTRA_PORTS="$link" exec ./TovoSoft >"$scratch/app-$lang.log" 2>&1) &
    pids+=($!)
    wait_for 30 main_window_shown
    main=$(xdotool search --onlyvisible --name ' - TovoSoft$' | head -1)
    # The clicks below aim at places of this window size: the tree's first two rows (tall enough
    # for either language's font), the table, the compare's first tick box.
    xdotool windowsize "$main" 1200 740
    xdotool windowmove "$main" 40 40
    xdotool windowactivate --sync "$main"
    sleep 1

    # Comm Setting: the port is the last one offered, the virtual drive's.
    keys alt+s Return
    local d
    d=$(dialog)
    keys Tab End
    shot "$d" comm
    keys Return
    back_to_main

    # The first drive, added by hand.
    keys alt+a
    d=$(dialog)
    keys Tab
    xdotool type --delay 80 "$3"
    shot "$d" drive-setting
    keys Return
    back_to_main

    # Scan Bus finds the second drive and the baud rate the line runs at.
    keys alt+d b
    d=$(dialog)
    keys Tab ctrl+a
    xdotool type --delay 80 "6"
    keys alt+s
    # Six nodes at every baud rate and parity: some ten seconds of silence on a slow machine.
    sleep 25
    shot "$d" scan-bus
    # The dialog takes a moment after the scan to enable its buttons; keys sent at once were lost
    # now and then, and the rest of the session then ran without the second drive.
    sleep 1
    keys alt+a
    sleep 1
    keys alt+u
    keys alt+c
    back_to_main

    # The first drive's first menu, then Connect at the baud rate the scan found.
    click "$main" 60 78
    keys Right
    click "$main" 100 98
    keys alt+c
    sleep 5
    shot "$main" connected

    # A value typed but not yet committed, then committed with Enter.
    click "$main" 600 340
    keys ctrl+Home Down Down Down
    xdotool type --delay 120 "45"
    shot "$main" edit-pending
    keys Return
    sleep 2

    # Compare the drive with the database defaults and tick the difference.
    keys alt+r Down Down Return
    d=$(dialog)
    keys Tab space
    sleep 8
    click "$d" 22 160
    shot "$d" compare
    keys Escape
    back_to_main

    # A backup of the connected drive, and its summary.
    keys alt+r s
    d=$(dialog)
    xdotool type --delay 80 "pump1.par"
    keys Return
    d=$(dialog)
    shot "$d" backup-summary
    keys Return
    back_to_main

    # A trip while the trend records: its capture is frozen ten seconds later.
    keys alt+r t
    sleep 6
    drive trip 2
    sleep 15
    shot "$main" trend
    drive reset
    keys alt+r t

    # The plant dock beside the table: the second drive has tripped.
    drive trip 2 5
    keys alt+r p
    sleep 5
    shot "$main" plant
    keys alt+r p
    drive reset 5

    # A drive that does not answer when Connect is pressed.
    keys alt+c
    sleep 2
    drive silent
    keys alt+c
    d=$(dialog)
    shot "$d" connection-timeout
    keys Return
    back_to_main
    drive answer

    exec 3>&-
    stop_all
}

session en En "Pump 1"
session zh_CN zh_CN "1号泵"
