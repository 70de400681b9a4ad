#!/bin/sh
# Builds the Debian package of a build folder, unpacks it into a scratch root (dpkg -x) and starts
# what it installed as a user would: the launcher, for users with homes of their own, offscreen.
# The launcher must set up the user's folder (links to the installed databases and catalogue, the
# user's own databases kept) and start the installed program there; the installed virtual drive,
# started in that folder, must find the databases through it.
# Usage: tst_package.sh <cpack> <build folder>
set -eu
cpack=$1
build=$2
# Without symbolic links in it, so that it compares with what /proc tells.
scratch=$(cd "$(mktemp -d "${TMPDIR:-/tmp}/tovo-package.XXXXXX")" && pwd -P)
running=""
finish() {
    for pid in $running; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap finish EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Waits until `file` exists (or, with a pattern, holds a matching line) while process `pid`
# lives; the bound only stops a run that hangs.
wait_for() {
    pid=$1 file=$2 pattern=${3:-}
    tries=0
    until [ -f "$file" ] && { [ -z "$pattern" ] || grep -q "$pattern" "$file"; }; do
        kill -0 "$pid" 2>/dev/null || { cat "$scratch"/*.log >&2; fail "process $pid ended before $file${pattern:+ held $pattern}"; }
        [ "$tries" -lt 1800 ] || fail "no $file${pattern:+ holding $pattern} after 3 minutes"
        sleep 0.1
        tries=$((tries + 1))
    done
}

stop() {
    kill "$1"
    wait "$1" 2>/dev/null || true
}

echo "== building the package"
"$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log" >&2; fail "cpack could not build the package"; }
set -- "$scratch"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb, found: $*"
deb=$1
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB"

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
case "$depends" in *-dev[\ ,]* | *-dev) fail "the package depends on a development package" ;; esac
for needed in libqt.core libqt.widgets libqt.sql libqt.serialport libqt.charts libqt.sql.-sqlite; do
    echo "$depends" | grep -q "$needed" || fail "the package does not depend on $needed"
done

# Brackets in the install path: the launcher must take it as text, never as a pattern.
root="$scratch/r[o]ot"
dpkg -x "$deb" "$root"
share="$root/usr/share/tovosoft"
for file in usr/bin/tovosoft usr/bin/tovo-drive-sim usr/bin/tovoctl usr/lib/tovosoft/TovoSoft usr/share/tovosoft/zh_CN.qm \
        usr/share/applications/tovosoft.desktop usr/share/pixmaps/tovosoft.png \
        usr/share/doc/tovosoft/LICENSE usr/share/doc/tovosoft/ICONS-LICENSE; do
    [ -f "$root/$file" ] || fail "the package lacks /$file"
done
[ -x "$root/usr/bin/tovosoft" ] || fail "the launcher is not executable"
doc="$root/usr/share/doc/tovosoft"
for guide in guide.en.md guide.zh_CN.md; do
    [ -s "$doc/$guide" ] || fail "the package lacks /usr/share/doc/tovosoft/$guide"
    pictures=$(grep -o '](images/[^)]*)' "$doc/$guide" | sed 's/^](//; s/)$//')
    [ -n "$pictures" ] || fail "the installed $guide shows no picture"
    for picture in $pictures; do
        [ -s "$doc/$picture" ] || fail "the package lacks /usr/share/doc/tovosoft/$picture, which $guide shows"
    done
done
shipped=$(cd "$share" && find DBFiles -name '*.db' | sort)
built=$(cd "$build/run" && find DBFiles -name '*.db' | sort)
[ -n "$shipped" ] && [ "$shipped" = "$built" ] || fail "the package ships [$shipped], the build made [$built]"
desktop="$root/usr/share/applications/tovosoft.desktop"
grep -qx 'Exec=tovosoft' "$desktop" && grep -qx 'Icon=tovosoft' "$desktop" \
    || fail "the desktop entry does not start the launcher with the installed icon"

# Starts the launcher for the user of `home`, with XDG_DATA_HOME set to the rest of the arguments.
launch() {
    user_home=$1
    shift
    env -i PATH=/usr/bin:/bin HOME="$user_home" "$@" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 \
        "$root/usr/bin/tovosoft" >"$scratch/program.log" 2>&1 &
    program=$!
    running="$running $program"
}

# The program runs in `folder`, wrote its settings there, and the folder offers every installed
# database and the catalogue; `own` names the entries of the user's (space-separated) that stand
# for shipped databases.
check_started_in() {
    folder=$1 own=${2:-}
    wait_for "$program" "$folder/config.xml"
    [ "$(readlink "/proc/$program/cwd")" = "$folder" ] || fail "the program runs in $(readlink "/proc/$program/cwd"), not $folder"
    [ "$(readlink "/proc/$program/exe")" = "$root/usr/lib/tovosoft/TovoSoft" ] || fail "the launcher started $(readlink "/proc/$program/exe")"
    grep -q '<language>' "$folder/config.xml" || fail "config.xml holds no language"
    for db in $shipped; do
        case " $own " in *" $folder/$db "*) continue ;; esac
        [ "$(readlink -f "$folder/$db")" = "$share/$db" ] || fail "$folder/$db does not lead to the installed database"
    done
    [ "$(readlink -f "$folder/zh_CN.qm")" = "$share/zh_CN.qm" ] || fail "$folder/zh_CN.qm does not lead to the installed catalogue"
    stop "$program"
}

# The installed virtual drive, started in `folder`, serves `type` from the database `expected`
# that it found under ./DBFiles.
check_drive_serves() {
    folder=$1 type=$2 expected=$3
    # A log of its own: the shell opens it only once the drive's process has started.
    log="$scratch/drive-$type.log"
    (cd "$folder" && exec "$root/usr/bin/tovo-drive-sim" --type "$type" --link "$scratch/tty-$type" >"$log" 2>&1) &
    drive=$!
    running="$running $drive"
    wait_for "$drive" "$log" '^TOVOSOFT_EXTRA_PORTS='
    grep -qx "database $expected" "$log" || { cat "$log" >&2; fail "the drive did not serve $expected"; }
    stop "$drive"
}

echo "== a user with XDG_DATA_HOME, own databases and a link left by an older package"
data="$scratch/data"
folder="$data/TovoSoft"
mkdir -p "$scratch/home1" "$folder/DBFiles/Custom" "$folder/DBFiles/Tovo200"
cp "$share/DBFiles/Tovo300/Tovo300_Parameters_V0001.db" "$folder/DBFiles/Custom/Custom_Parameters_V0001.db"
own_copy="$folder/DBFiles/Tovo200/Tovo200_Parameters_V0002.db"
cp "$share/DBFiles/Tovo200/Tovo200_Parameters_V0002.db" "$scratch/own.db"
echo "the user's own" >>"$scratch/own.db"
cp "$scratch/own.db" "$own_copy"
gone="$folder/DBFiles/Tovo200/Tovo200_Parameters_V0001.db"
ln -s "$share/DBFiles/Tovo200/Tovo200_Parameters_V0001.db" "$gone"
# A link of the user's own, by the name of a shipped database, to a database of theirs.
own_link="$folder/DBFiles/Tovo300/Tovo300_Parameters_V0001.db"
mkdir -p "$folder/DBFiles/Tovo300"
cp "$share/DBFiles/Tovo300/Tovo300_Parameters_V0001.db" "$scratch/own300.db"
ln -s "$scratch/own300.db" "$own_link"
launch "$scratch/home1" XDG_DATA_HOME="$data"
check_started_in "$folder" "$own_copy $own_link"
[ ! -L "$own_copy" ] && cmp -s "$own_copy" "$scratch/own.db" || fail "the launcher replaced the user's own database"
[ "$(readlink "$own_link")" = "$scratch/own300.db" ] || fail "the launcher replaced the user's own link"
[ ! -e "$gone" ] && [ ! -L "$gone" ] || fail "the link to a database the package no longer ships is still there"
[ ! -e "$scratch/home1/.local" ] || fail "the launcher wrote to ~/.local although XDG_DATA_HOME is set"
check_drive_serves "$folder" Tovo200 ./DBFiles/Tovo200/Tovo200_Parameters_V0003.db
check_drive_serves "$folder" Custom ./DBFiles/Custom/Custom_Parameters_V0001.db

echo "== the same user again: the folder as it is now"
rm "$folder/config.xml"
launch "$scratch/home1" XDG_DATA_HOME="$data"
check_started_in "$folder" "$own_copy $own_link"
[ "$(readlink "$own_link")" = "$scratch/own300.db" ] || fail "the launcher replaced the user's own link"

echo "== a new user without XDG_DATA_HOME"
mkdir -p "$scratch/home2"
launch "$scratch/home2"
check_started_in "$scratch/home2/.local/share/TovoSoft"
check_drive_serves "$scratch/home2/.local/share/TovoSoft" Tovo300 ./DBFiles/Tovo300/Tovo300_Parameters_V0001.db

echo "== the installed command line, started anywhere"
# It finds the installed databases beside itself: what it refuses then is the missing port, not
# a missing database; and it needs no widgets.
mkdir -p "$scratch/anywhere"
status=0
(cd "$scratch/anywhere" && env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "$root/usr/bin/tovoctl" read 1 F0.03 \
    >"$scratch/ctl.log" 2>&1) || status=$?
[ "$status" -eq 2 ] && grep -q 'No port given' "$scratch/ctl.log" \
    || { cat "$scratch/ctl.log" >&2; fail "the installed tovoctl did not find the installed databases (exit $status)"; }
if ldd "$root/usr/bin/tovoctl" | grep -q 'libQt.Widgets'; then
    fail "the installed tovoctl links QtWidgets"
fi

echo "PASS: the package installs, and its launcher starts the program in the user's folder"
