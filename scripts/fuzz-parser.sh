#!/bin/sh
# Fuzzes the mail store's message parser and its IMAP response parser natively (clang's libFuzzer
# with address and undefined behaviour checks) for FUZZ_SECONDS each (default 60), from seeds
# taken from the demo messages, the hostile shapes of the store's tests and a small IMAP session.
# An input that takes more than FUZZ_TIMEOUT seconds (default 5) is a finding: every scan must be
# linear.
set -e
cd "$(dirname "$0")/.."
BUILD_ROOT="${BUILD_ROOT:-build}"
out="$BUILD_ROOT/fuzz"
mkdir -p "$out/corpus"
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -I. \
    store/format/mime_text.cpp store/format/message_parser.cpp store/format/message_writer.cpp store/maildir/maildir_name.cpp \
    common/attachment_name.cpp tests/store/fuzz/native_charset.cpp tests/store/fuzz/parser_fuzz.cpp \
    -o "$out/parser_fuzz"
clang++ -std=c++17 -O1 -I. tests/store/hostile_shapes.cpp tests/store/fuzz/write_seeds.cpp -o "$out/write_seeds"
"$out/write_seeds" "$out/corpus"
# Seeds: every message of the demo Maildir, when there is one, and a small multipart one.
for file in "$BUILD_ROOT"/demo-maildir/new/* "$BUILD_ROOT"/demo-maildir/cur/*; do
    [ -f "$file" ] && cp "$file" "$out/corpus/"
done
printf 'Subject: =?utf-8?q?s?=\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>x&amp;</p>\r\n--b\r\nContent-Disposition: attachment; filename*=utf-8%s%%C3%%A9\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--b--\r\n' "''" >"$out/corpus/seed-multipart"
"$out/parser_fuzz" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=200000 -timeout="${FUZZ_TIMEOUT:-5}" "$out/corpus" \
    >"$out/fuzz.log" 2>&1 || { tail -40 "$out/fuzz.log"; exit 1; }
tail -3 "$out/fuzz.log"

mkdir -p "$out/imap-corpus"
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -I. \
    store/imap/imap_response.cpp tests/store/fuzz/imap_fuzz.cpp -o "$out/imap_fuzz"
# The first byte sets the size of the pieces the bytes arrive in.
printf '\005* OK [UIDVALIDITY 1] x\r\n* 1 FETCH (UID 7 BODY[] {3}\r\nabc FLAGS (\\Seen))\r\na1 OK done\r\n' \
    >"$out/imap-corpus/seed-fetch"
"$out/imap_fuzz" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=20000 -timeout="${FUZZ_TIMEOUT:-5}" "$out/imap-corpus" \
    >"$out/imap-fuzz.log" 2>&1 || { tail -40 "$out/imap-fuzz.log"; exit 1; }
tail -3 "$out/imap-fuzz.log"
