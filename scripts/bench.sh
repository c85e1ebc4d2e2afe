#!/bin/sh
# The mail store's benchmark under Wine, in a throwaway prefix, on a Maildir of 100,000 messages
# that is made once and kept in build/bench-maildir; then the reader's, which opens the read box
# on a message with a 10 MB attachment (under Xvfb when there is no display); then hostile mail
# of 1 MB against a plain message of 1 MB.
set -e
cd "$(dirname "$0")/.."
BUILD_ROOT="${BUILD_ROOT:-build}"
. scripts/wine-env.sh
build="$BUILD_ROOT/en"
cmake --build "$build" --target store_bench reader_bench hostile_bench >/dev/null

windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }
maildir="$(pwd)/$BUILD_ROOT/bench-maildir"
report="$(pwd)/$BUILD_ROOT/bench.txt"

# Made on the Unix side: under Wine every new name costs a scan of its directory. The oldest
# 99,000 are read (cur/, S), the newest 1,000 unread (new/), as in a long-kept inbox.
if [ ! -f "$maildir/bench-complete" ]; then
    echo "Making the benchmark Maildir of 100,000 messages in $maildir (once)."
    rm -rf "$maildir"
    mkdir -p "$maildir/new" "$maildir/cur" "$maildir/tmp"
    awk -v dir="$maildir" 'BEGIN {
        for (i = 0; i < 100000; i++) {
            unread = i >= 99000
            name = sprintf("%s/%s/%d.M%dP1.bench%s", dir, unread ? "new" : "cur", 1600000000 + i * 60, i,
                           unread ? "" : ":2,S")
            printf "From: Sender %d <sender%d@example.org>\r\nTo: Bench <bench@example.org>\r\n" \
                   "Subject: Message number %d\r\nMessage-ID: <%d@example.org>\r\n\r\nBody %d.\r\n",
                   i % 97, i % 97, i, i, i > name
            close(name)
        }
    }'
    : >"$maildir/bench-complete"
fi

WINEPREFIX=$(mktemp -d /tmp/mailvane-bench.XXXXXX)/prefix
export WINEPREFIX
trap 'stop_wine; rm -rf "$(dirname "$WINEPREFIX")"' EXIT INT TERM
ensure_display
start_wine
# Inside a Wine desktop, a box that closes costs no wait for a window manager.
use_wine_desktop
status=0
"$WINE" "$build/tests/bin/store_bench.exe" "$(windows_path "$maildir")" \
    "$(windows_path "$(pwd)/$build/MVSTORE.DLL")" >"$report" 2>&1 </dev/null || status=$?
"$WINE" "$build/tests/bin/reader_bench.exe" "$(windows_path "$(pwd)/$BUILD_ROOT/bench-reader")" \
    "$(windows_path "$(pwd)/$build/MVSTORE.DLL")" >>"$report" 2>&1 </dev/null || status=$?
"$WINE" "$build/tests/bin/hostile_bench.exe" "$(windows_path "$(pwd)/$BUILD_ROOT/bench-hostile")" \
    "$(windows_path "$(pwd)/$build/MVSTORE.DLL")" >>"$report" 2>&1 </dev/null || status=$?
cat "$report"
exit $status
