#!/bin/sh
# The mail store's benchmark under Wine, in a throwaway prefix, on Maildirs of 100,000 and 1,000
# messages that are made once and kept in build/bench-maildir and build/bench-maildir-1k; the
# whole program's peak memory on the large one; then the reader's, which opens the read box
# on a message with a 10 MB attachment (under Xvfb when there is no display); then hostile mail
# of 1 MB against a plain message of 1 MB; then the IMAP check, on an INBOX of 10,000 messages in
# the tests' own Dovecot on loopback, and three such with the large Maildir watched as one profile; on
# Dovecot, Cyrus and Courier, how soon new mail is known and
# what the store sends in an idle minute; last, the longest check during a minute of checks against
# a server that drips its answers, against the same on one that behaves.
set -e
cd "$(dirname "$0")/.."
BUILD_ROOT="${BUILD_ROOT:-build}"
. scripts/wine-env.sh
build="$BUILD_ROOT/en"
# The store's benches are built once for every edition; the reader's is the English edition's.
bin="$BUILD_ROOT/tests/bin"
cmake --build "$BUILD_ROOT" --target store_bench reader_bench_en hostile_bench imap_bench gathering_bench drip_bench servers_bench notice_bench >/dev/null

windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }
# STORE_DLL measures another build of the store (an absolute path), to compare before and after.
store_dll="${STORE_DLL:-$(pwd)/$build/MVSTORE.DLL}"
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
# Made once and kept: 1% unread.
make_maildir() { # DIR COUNT
    [ -f "$1/bench-complete" ] && return 0
    echo "Making a benchmark Maildir of $2 messages in $1 (once)."
    rm -rf "$1"
    write_maildir "$1" "$2" $(($2 / 100))
    : >"$1/bench-complete"
}
make_maildir "$maildir" 100000
make_maildir "$maildir-1k" 1000
one="$(pwd)/$BUILD_ROOT/bench-maildir-one"
rm -rf "$one"
mkdir -p "$one/new" "$one/cur" "$one/tmp"
printf 'From: a@example.org\r\nSubject: one\r\n\r\nOne.\r\n' >"$one/new/1600000000.M1P1.bench"

WINEPREFIX=$(mktemp -d /tmp/mailvane-bench.XXXXXX)/prefix
export WINEPREFIX
servers=$(mktemp -d /tmp/mailvane-imap-bench.XXXXXX)
trap 'stop_wine; sh tests/store/mail_servers.sh "$servers" stop; bash tests/store/cyrus.sh "$servers/cyrus" stop
bash tests/store/courier.sh "$servers/courier" stop; rm -rf "$(dirname "$WINEPREFIX")" "$servers"' EXIT INT TERM
ensure_display
start_wine
# Inside a Wine desktop, a box that closes costs no wait for a window manager.
use_wine_desktop
status=0
# The benchmark asks for its own anonymous resident memory at two points by leaving a file
# "point-NAME"; it is read here from /proc for the benchmark's Unix process and handed back.
handshake="$(pwd)/$BUILD_ROOT/bench-handshake"
rm -rf "$handshake"
mkdir -p "$handshake"
"$WINE" "$bin/store_bench.exe" "$(windows_path "$maildir")" "$(windows_path "$maildir-1k")" \
    "$(windows_path "$store_dll")" "$(windows_path "$handshake")" >"$report" 2>&1 </dev/null &
bench=$!
while kill -0 "$bench" 2>/dev/null; do
    for point in "$handshake"/point-*; do
        [ -e "$point" ] || continue
        name=${point##*/point-}
        awk '/^RssAnon:/ { print $2 }' "/proc/$bench/status" >"$handshake/answer" 2>/dev/null || true
        mv "$handshake/answer" "$handshake/rss-$name"
        rm -f "$point"
    done
    sleep 0.1
done
wait "$bench" || status=$?
rm -rf "$handshake"

# The whole program's peak resident set (its Unix process's high-water mark) on the 100k Maildir
# against the same on a Maildir of one message, some time after its first check (5.5 s after the
# start) has counted.
"$WINE" "$build/MVSETUP.EXE" register "$(windows_path "$store_dll")" >/dev/null 2>&1 </dev/null
program_peak() { # MAILDIR: prints the peak in kB
    "$WINE" "$build/MVSETUP.EXE" profile Peak "$(windows_path "$1")" "Bench" bench@example.org /default \
        >/dev/null 2>&1 </dev/null
    "$WINE" "$build/MAILVN32.EXE" >/dev/null 2>&1 </dev/null &
    pid=$!
    sleep "${PEAK_WAIT:-25}"
    peak=""
    if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q MAILVN32.EXE; then
        peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "${peak:-0}"
}
peak_one=$(program_peak "$one")
peak_100k=$(program_peak "$maildir")
awk -v one="$peak_one" -v big="$peak_100k" 'BEGIN {
    per = (big - one) * 1024 / (100000 - 1)
    printf "program peak resident: %.1f MB on 100,000 messages, %.1f MB on one\n", big / 1024, one / 1024
    printf "program bytes per message: %.1f\n", per
    printf "goal (program bytes per message <= 250): %s\n", (one > 0 && big > 0 && per <= 250) ? "met" : "missed"
}' >>"$report"
"$WINE" "$build/tests/bin/reader_bench.exe" "$(windows_path "$(pwd)/$BUILD_ROOT/bench-reader")" \
    "$(windows_path "$(pwd)/$build/MVSTORE.DLL")" >>"$report" 2>&1 </dev/null || status=$?
"$WINE" "$bin/hostile_bench.exe" "$(windows_path "$(pwd)/$BUILD_ROOT/bench-hostile")" \
    "$(windows_path "$(pwd)/$build/MVSTORE.DLL")" >>"$report" 2>&1 </dev/null || status=$?

# The INBOX is written as Dovecot's Maildir before the server first opens it.
base=$((20000 + $$ % 20000))
sh tests/store/mail_servers.sh "$servers" $base $((base + 1)) $((base + 2))
write_maildir "$servers/home/tess/Maildir" 10000 100
chown -R "$(stat -c %u:%g "$servers/home")" "$servers/home"
printf 'From: a@example.org\r\nSubject: one more\r\n\r\nNew.\r\n' >"$servers/one.eml"
"$WINE" "$bin/imap_bench.exe" $base "$servers" "$(windows_path "$servers")" \
    "$(windows_path "$(pwd)/$build/MVSTORE.DLL")" >>"$report" 2>&1 </dev/null || status=$?
# Three IMAP accounts and the large Maildir watched together, as one profile.
for user in ivan uma; do
    write_maildir "$servers/home/$user/Maildir" 10000 100
done
chown -R "$(stat -c %u:%g "$servers/home")" "$servers/home"
"$WINE" "$bin/gathering_bench.exe" $base "$servers" "$(windows_path "$servers")" "$(windows_path "$maildir")" \
    "$(windows_path "$(pwd)/$build/MVSTORE.DLL")" >>"$report" 2>&1 </dev/null || status=$?
# How soon new mail is known on each IMAP server, and the lines of an idle minute.
dll="$(windows_path "$(pwd)/$build/MVSTORE.DLL")"
"$WINE" "$bin/servers_bench.exe" Dovecot $base "doveadm -c $servers/dovecot.conf save -u tess -m INBOX" \
    "$servers" "$(windows_path "$servers")" "$dll" >>"$report" 2>&1 </dev/null || status=$?
# The running program on Dovecot: a delivery after an OK, told with AnnounceAtOnce.
"$WINE" "$bin/notice_bench.exe" $base "doveadm -c $servers/dovecot.conf save -u tess -m INBOX" \
    "$servers" "$(windows_path "$servers")" "$(windows_path "$(pwd)/$build/MAILVN32.EXE")" "$dll" \
    >>"$report" 2>&1 </dev/null || status=$?
chmod 755 "$servers" # the servers' own users reach their folders under it
port=$((base + 10))
for server in cyrus courier; do
    port=$((port + 10))
    SERVER_PACKAGES="$(pwd)/$BUILD_ROOT/servers" bash "tests/store/$server.sh" "$servers/$server" $port $((port + 100)) \
        >/dev/null 2>&1
    "$WINE" "$bin/servers_bench.exe" "$server" $port "bash $(pwd)/tests/store/$server.sh $servers/$server deliver tess" \
        "$servers" "$(windows_path "$servers")" "$dll" >>"$report" 2>&1 </dev/null || status=$?
done
"$WINE" "$bin/drip_bench.exe" "$(windows_path "$(pwd)/$build/MVSTORE.DLL")" >>"$report" 2>&1 </dev/null || status=$?
cat "$report"
exit $status
