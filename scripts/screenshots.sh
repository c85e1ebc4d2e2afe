#!/bin/sh
# Saves a picture of each dialog of an edition (default: English) to BUILD_ROOT/screenshots, taken
# under Xvfb in a throwaway Wine prefix. Needs the edition built (scripts/build.sh EDITION). The
# read box and the attachments dialog show real messages of the demo Maildir, read from the mail
# store by the program's own reader. DPI=144 takes them on a screen of 144 dots per inch (Wine's
# LogPixels), into BUILD_ROOT/screenshots/dpi144.
set -e
cd "$(dirname "$0")/.."
. scripts/wine-env.sh
edition="${1:-en}"
BUILD_ROOT="${BUILD_ROOT:-build}"
bin="$BUILD_ROOT/$edition/tests/bin"
show="$bin/show_dialog.exe"
reader="$bin/show_reader.exe"
shots="$BUILD_ROOT/screenshots${DPI:+/dpi$DPI}"
for program in "$show" "$reader"; do
    [ -f "$program" ] || { echo "$program is missing: build the $edition edition first" >&2; exit 1; }
done
mkdir -p "$shots"

# Wine sees the Unix file system as drive Z:.
windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }

work=$(mktemp -d /tmp/mailvane-shots.XXXXXX)
WINEPREFIX="$work/prefix"
export WINEPREFIX
# Always a display of our own, so the pictures do not depend on the desktop they were taken on.
unset DISPLAY
trap 'stop_wine; rm -rf "$work"' EXIT INT TERM
ensure_display
start_wine
if [ -n "$DPI" ]; then
    "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$DPI" /f >/dev/null 2>&1 </dev/null
fi
# Inside a Wine desktop the dialogs get their captions and frames drawn.
use_wine_desktop

# take_picture RECT-FILE PICTURE: the rectangle a dialog reported, with a margin of 8 pixels.
take_picture() {
    read -r left top right bottom <"$1"
    left=$((left < 8 ? 0 : left - 8)); top=$((top < 8 ? 0 : top - 8))
    geometry="$((right + 8 - left))x$((bottom + 8 - top))+$left+$top"
    import -window root -display "$DISPLAY" -crop "$geometry" +repage "$2"
    echo "Saved $2"
}

for dialog in AboutBox ZuradeBox ZuradeOptions; do
    rect="$work/$dialog.rect"
    "$WINE" "$show" "$dialog" 4 "$(windows_path "$rect")" >/dev/null 2>&1 </dev/null &
    shown=$!
    waited=0
    while [ ! -s "$rect" ] && [ $waited -lt 200 ]; do sleep 0.1; waited=$((waited + 1)); done
    if [ -s "$rect" ]; then
        take_picture "$rect" "$shots/$(echo "$dialog" | tr 'A-Z' 'a-z').png"
        rm -f "$rect"
    else
        echo "$dialog did not open" >&2
    fi
    wait "$shown" || true
done

# The reader walks a fresh demo Maildir and asks for a picture of each box it stops at.
maildir="$work/demo-maildir"
. scripts/demo-maildir.sh
make_demo_maildir
"$WINE" "$reader" "$(windows_path "$(pwd)/$BUILD_ROOT/$edition/MVSTORE.DLL")" "$(windows_path "$maildir")" \
    "$(windows_path "$work")" >"$work/reader.log" 2>&1 </dev/null &
reading=$!
while kill -0 "$reading" 2>/dev/null; do
    for rect in "$work"/*.rect; do
        [ -s "$rect" ] || continue
        take_picture "$rect" "$shots/$(basename "$rect" .rect).png"
        rm -f "$rect"
    done
    sleep 0.1
done
wait "$reading" || { echo "the reader did not show every message:" >&2; cat "$work/reader.log" >&2; }
