#!/bin/sh
# Starts Mailvane under Wine in a prefix kept under build/ between runs. Without a display it
# runs under Xvfb for RUN_SECONDS, saves screenshots to build/screenshots and stops.
set -e
cd "$(dirname "$0")/.."
. scripts/wine-env.sh
edition="${1:-en}"
BUILD_ROOT="${BUILD_ROOT:-build}"
program="$BUILD_ROOT/$edition/MAILVN32.EXE"
WINEPREFIX="${WINEPREFIX:-$(pwd)/$BUILD_ROOT/run-prefix}"
export WINEPREFIX

headless=""
[ -z "$DISPLAY" ] && headless=1
ensure_display
trap 'stop_wine' EXIT INT TERM
start_wine

if [ -z "$headless" ]; then
    echo "Mailvane runs as an icon; its commands are in the icon's system menu."
    "$WINE" "$program" "$@" >/dev/null 2>&1 </dev/null
    exit 0
fi

shots="$BUILD_ROOT/screenshots"
mkdir -p "$shots"
seconds="${RUN_SECONDS:-12}"
echo "No display: running Mailvane under Xvfb ($DISPLAY) for $seconds s; screenshots go to $shots."
# A virtual desktop draws captions and the minimised icon, which bare Xvfb does not.
"$WINE" explorer /desktop=Mailvane,800x600 "$program" >/dev/null 2>&1 </dev/null &
sleep "$seconds"
import -window root -display "$DISPLAY" "$shots/desktop.png" 2>/dev/null && echo "Saved $shots/desktop.png"
