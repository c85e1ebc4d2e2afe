#!/bin/sh
# Saves a picture of each dialog of an edition (default: English) to BUILD_ROOT/screenshots, taken
# under Xvfb in a throwaway Wine prefix. Needs the edition built (scripts/build.sh EDITION).
set -e
cd "$(dirname "$0")/.."
. scripts/wine-env.sh
edition="${1:-en}"
BUILD_ROOT="${BUILD_ROOT:-build}"
show="$BUILD_ROOT/$edition/tests/bin/show_dialog.exe"
shots="$BUILD_ROOT/screenshots"
[ -f "$show" ] || { echo "$show is missing: build the $edition edition first" >&2; exit 1; }
mkdir -p "$shots"

work=$(mktemp -d /tmp/mailvane-shots.XXXXXX)
WINEPREFIX="$work/prefix"
export WINEPREFIX
# Always a display of our own, so the pictures do not depend on the desktop they were taken on.
unset DISPLAY
trap 'stop_wine; rm -rf "$work"' EXIT INT TERM
ensure_display
start_wine
# Inside a Wine desktop the dialogs get their captions and frames drawn.
use_wine_desktop

for dialog in AboutBox ZuradeBox ZuradeOptions ReadBox Attachments; do
    rect="$work/$dialog.rect"
    # Wine sees the Unix file system as drive Z:.
    "$WINE" "$show" "$dialog" 4 "Z:$(printf '%s' "$rect" | tr '/' '\\')" >/dev/null 2>&1 </dev/null &
    shown=$!
    waited=0
    while [ ! -s "$rect" ] && [ $waited -lt 200 ]; do sleep 0.1; waited=$((waited + 1)); done
    if [ ! -s "$rect" ]; then
        echo "$dialog did not open" >&2
        wait "$shown" || true
        continue
    fi
    # The rectangle the dialog reported, with a margin of 8 pixels around it.
    read -r left top right bottom <"$rect"
    left=$((left < 8 ? 0 : left - 8)); top=$((top < 8 ? 0 : top - 8))
    geometry="$((right + 8 - left))x$((bottom + 8 - top))+$left+$top"
    out="$shots/$(echo "$dialog" | tr 'A-Z' 'a-z').png"
    import -window root -display "$DISPLAY" -crop "$geometry" +repage "$out"
    echo "Saved $out"
    wait "$shown" || true
done
