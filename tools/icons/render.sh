#!/bin/sh
# Renders the program's icons (resources/*.png, 200x200) from the Lucide SVG set (ISC licence).
# Needs node/npm and rsvg-convert (Debian: librsvg2-bin). The PNGs are committed, so a normal
# build never runs this; run it again only to change an icon or its colour.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../resources"
cd "$here"
npm ci --no-audit --no-fund --silent
src="$here/node_modules/lucide-static/icons"

# Stroke colours by role: blue for files and settings, green for running and adding,
# red for faults and taking away, amber for warnings and the active mark.
BLUE='#1d5fbf'
GREEN='#1e9e3e'
RED='#d42a2a'
AMBER='#e5a000'
GREY='#4a5563'

render() { # render <png name> <lucide icon> <colour>
    sed "s/stroke=\"currentColor\"/stroke=\"$3\"/" "$src/$2.svg" |
        rsvg-convert --width 200 --height 200 --format png --output "$out/$1.png"
}

render quanzhiliubianpin    gauge          "$BLUE"
render daiji                circle-check   "$GREY"
render zhengzhuan           rotate-cw      "$GREEN"
render fanzhuan             rotate-ccw     "$GREEN"
render guzhang              octagon-x      "$RED"
render gaojing              triangle-alert "$AMBER"
render xinjiangongcheng     file-plus      "$BLUE"
render dakaigongcheng       folder-open    "$BLUE"
render baocungongcheng      save           "$BLUE"
render lingcunwei           save-pen       "$BLUE"
render xitong_tianjiashebei server-plus    "$GREEN"
render xitong_shanchushebei trash-2        "$RED"
render shezhi               settings       "$GREY"
render sheweimoren          star           "$AMBER"
render lianjiex             plug           "$GREEN"
render duankai2             unplug         "$RED"
render chuankoushezhi       cable          "$GREY"
render daoru2               file-down      "$BLUE"
render daochu               file-up        "$BLUE"
render bangzhu              circle-help    "$BLUE"
render guanyu               info           "$BLUE"

version=$(sed -n 's/.*"version": *"\([^"]*\)".*/\1/p' "$here/node_modules/lucide-static/package.json")
{
    echo "The icons in this folder (*.png) are rendered by tools/icons/render.sh from the SVG icon set"
    echo "lucide-static $version (npm registry), recoloured and scaled to 200x200. Its licence follows."
    echo
    cat "$here/node_modules/lucide-static/LICENSE"
} > "$out/ICONS-LICENSE"
