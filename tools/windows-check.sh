#!/bin/sh
# Compile check for Windows. Every source file of the program (src/, with the Win32 serial port in
# place of the POSIX one, and the moc and rcc output of the ordinary build) is compiled by the
# mingw-w64 cross compiler with the flags of the ordinary build, against Debian's Qt 5 headers and
# the Windows system headers, warnings as errors. Then every member of our classes that an object
# uses must be defined by one of the objects: a method that only the POSIX file defines shows
# there. Linking the program needs Qt for Windows, which Debian does not have.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="${TOVO_BUILD_DIR:-$top/build}"
compiler=x86_64-w64-mingw32-g++-posix

"$top/tools/deps.sh" g++-mingw-w64-x86-64-posix
# The compile commands, forms and moc files come from the ordinary build.
"$top/tools/build.sh"

out="$build/windows-check"
rm -rf "$out"
mkdir -p "$out"
sed -n 's/^ *"command": "\(.*\)",$/\1/p' "$build/compile_commands.json" \
    | grep -E -e " -c ($top|$build)/src/" >"$out/commands"
if grep -q '[\\"]' "$out/commands"; then
    echo "!! a compile command of src/ holds quotes, which this script does not take apart" >&2
    exit 1
fi

# Linux-only flags go; the Qt 5 headers get the Windows variant of their platform definitions.
status=0
count=0
while IFS= read -r command; do
    source=${command##* -c }
    case "$source" in
        */SerialPort_posix.cpp) source=${source%_posix.cpp}_win.cpp ;;
    esac
    # Split into words on purpose: the flags hold no quotes (checked above).
    # shellcheck disable=SC2046
    set -- $(echo "$command" | sed -e 's/^[^ ]* //' -e 's/ -c [^ ]*$//' -e 's/ -o [^ ]*//' \
        -e 's/ -MD / /' -e 's/ -MT [^ ]*//' -e 's/ -MF [^ ]*//' -e 's/ -fPIC / /' -e 's|/mkspecs/linux-g++|/mkspecs/win32-g++|')
    count=$((count + 1))
    object="$out/$count.o"
    if ! nice -n 10 "$compiler" "$@" -Werror -c "$source" -o "$object" 2>"$out/$count.log"; then
        status=1
        echo "!! $source does not compile for Windows:" >&2
        cat "$out/$count.log" >&2
    fi
done <"$out/commands"
[ "$status" -eq 0 ] || exit 1

# The symbols of all objects, without addresses and kinds: symbols <nm option> <prefix to drop>.
symbols() {
    x86_64-w64-mingw32-nm -C "$1" "$out"/*.o | sed -n "s/$2//p" | sort -u
}
symbols --defined-only '^[0-9a-f]* [A-Za-z] ' >"$out/defined"
symbols --undefined-only '^ *U ' >"$out/undefined"
missing=$(comm -23 "$out/undefined" "$out/defined" | grep -E '(^|[^A-Za-z0-9_])(C[A-Z][A-Za-z0-9_]*|Ui)::' || true)
if [ -n "$missing" ]; then
    echo "!! members of our classes that no Windows object defines:" >&2
    echo "$missing" >&2
    exit 1
fi
echo "Windows compile check: $count source files of src/ compiled with $compiler; no member of ours left undefined"
