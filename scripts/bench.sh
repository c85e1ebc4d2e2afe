#!/bin/sh
# The mail store's benchmark under Wine, in a throwaway prefix, on a Maildir of 100,000 messages
# that is made once and kept in build/bench-maildir; then the reader's, which opens the read box
# on a message with a 10 MB attachment (under Xvfb when there is no display); then the IMAP one,
# on an INBOX of 10,000 messages in the tests' own Dovecot on loopback.
set -e
cd "$(dirname "$0")/.."
BUILD_ROOT="${BUILD_ROOT:-build}"
. scripts/wine-env.sh
build="$BUILD_ROOT/en"
cmake --build "$build" --target store_bench reader_bench imap_bench >/dev/null

windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }
maildir="$(pwd)/$BUILD_ROOT/bench-maildir"
report="$(pwd)/$BUILD_ROOT/bench.txt"

# Made on the Unix side: under Wine every new name costs a scan of its directory. The oldest are
# read (cur/, S), the newest unread (new/), as in a long-kept inbox.
write_maildir() { # DIR MESSAGES UNREAD
    mkdir -p "$1/new" "$1/cur" "$1/tmp"
    awk -v dir="$1" -v total="$2" -v unreadCount="$3" 'BEGIN {
        for (i = 0; i < total; i++) {
            unread = i >= total - unreadCount
            name = sprintf("%s/%s/%d.M%dP1.bench%s", dir, unread ? "new" : "cur", 1600000000 + i * 60, i,
                           unread ? "" : ":2,S")
            printf "From: Sender %d <sender%d@example.org>\r\nTo: Bench <bench@example.org>\r\n" \
                   "Subject: Message number %d\r\nMessage-ID: <%d@example.org>\r\n\r\nBody %d.\r\n",
                   i % 97, i % 97, i, i, i > name
            close(name)
        }
    }'
}
if [ ! -f "$maildir/bench-complete" ]; then
    echo "Making the benchmark Maildir of 100,000 messages in $maildir (once)."
    rm -rf "$maildir"
    write_maildir "$maildir" 100000 1000
    : >"$maildir/bench-complete"
fi

WINEPREFIX=$(mktemp -d /tmp/mailvane-bench.XXXXXX)/prefix
export WINEPREFIX
servers=$(mktemp -d /tmp/mailvane-imap-bench.XXXXXX)
trap 'stop_wine; sh tests/store/mail_servers.sh "$servers" stop; rm -rf "$(dirname "$WINEPREFIX")" "$servers"' EXIT INT TERM
ensure_display
start_wine
# Inside a Wine desktop, a box that closes costs no wait for a window manager.
use_wine_desktop
status=0
"$WINE" "$build/tests/bin/store_bench.exe" "$(windows_path "$maildir")" \
    "$(windows_path "$(pwd)/$build/MVSTORE.DLL")" >"$report" 2>&1 </dev/null || status=$?
"$WINE" "$build/tests/bin/reader_bench.exe" "$(windows_path "$(pwd)/$BUILD_ROOT/bench-reader")" \
    "$(windows_path "$(pwd)/$build/MVSTORE.DLL")" >>"$report" 2>&1 </dev/null || status=$?

# The INBOX is written as Dovecot's Maildir before the server first opens it.
base=$((20000 + $$ % 20000))
sh tests/store/mail_servers.sh "$servers" $base $((base + 1)) $((base + 2))
write_maildir "$servers/home/tess/Maildir" 10000 100
chown -R "$(stat -c %u:%g "$servers/home")" "$servers/home"
printf 'From: a@example.org\r\nSubject: one more\r\n\r\nNew.\r\n' >"$servers/one.eml"
"$WINE" "$build/tests/bin/imap_bench.exe" $base "$servers" "$(windows_path "$servers")" \
    "$(windows_path "$(pwd)/$build/MVSTORE.DLL")" >>"$report" 2>&1 </dev/null || status=$?
cat "$report"
exit $status
