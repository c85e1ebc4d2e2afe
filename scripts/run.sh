#!/bin/sh
# Starts Mailvane under Wine in a prefix kept under build/, on the mail store MVSTORE.DLL over a
# demo Maildir (made once, in build/demo-maildir) or the Maildir in MAILDIR. A few seconds after
# the start one more message is delivered, so that the notification fires. Without a display it
# runs under Xvfb for RUN_SECONDS, saves screenshots to build/screenshots and stops.
# MAILVANE_IMAP=imaps://USER@HOST[:PORT] (or imap:// for STARTTLS) watches that IMAP account
# instead, with the password in MAILVANE_PASSWORD (else the store's log-on box asks) and sending
# through MAILVANE_SMTP=smtps://USER@HOST[:PORT] when given; MAILVANE_OPTIONS adds more of
# MVSETUP's profile options ("/plain" for a server on this machine without TLS, "/folder NAME").
set -e
cd "$(dirname "$0")/.."
. scripts/wine-env.sh
edition="${1:-en}"
[ $# -gt 0 ] && shift
BUILD_ROOT="${BUILD_ROOT:-build}"
build="$BUILD_ROOT/$edition"
program="$build/MAILVN32.EXE"
WINEPREFIX="${WINEPREFIX:-$(pwd)/$BUILD_ROOT/run-prefix}"
export WINEPREFIX
maildir="${MAILDIR:-$(pwd)/$BUILD_ROOT/demo-maildir}"

windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }

. scripts/demo-maildir.sh

deliver_later() {
    sleep "${DELIVERY_DELAY:-4}"
    deliver "$(date +%s)" 6 <<'EOF'
From: Paul Porter <paul@example.com>
To: Dana Demo <dana@example.org>
Subject: Table booked
Message-ID: <table-6@example.com>

Table for two is booked for Thursday, 12:00.
EOF
    echo "Delivered one more message to $maildir."
}

[ -z "$MAILDIR" ] && [ -z "$MAILVANE_IMAP" ] && make_demo_maildir

headless=""
[ -z "$DISPLAY" ] && headless=1
ensure_display
trap 'stop_wine' EXIT INT TERM
start_wine

# The store answers Simple MAPI for MAPI32.DLL; its default profile opens the Maildir.
"$WINE" "$build/MVSETUP.EXE" register "$(windows_path "$(pwd)/$build/MVSTORE.DLL")" >/dev/null 2>&1 </dev/null
delivery=""
if [ -n "$MAILVANE_IMAP" ]; then
    # The password stays one word, whatever it holds; the URLs and options are split at blanks.
    # shellcheck disable=SC2086
    "$WINE" "$build/MVSETUP.EXE" profile Account "$MAILVANE_IMAP" /default ${MAILVANE_SMTP:+/smtp $MAILVANE_SMTP} \
        ${MAILVANE_PASSWORD:+/password "$MAILVANE_PASSWORD"} $MAILVANE_OPTIONS >/dev/null 2>&1 </dev/null
    echo "Mailvane watches the IMAP account $MAILVANE_IMAP."
else
    "$WINE" "$build/MVSETUP.EXE" profile Demo "$(windows_path "$maildir")" "Dana Demo" dana@example.org /default \
        >/dev/null 2>&1 </dev/null
    echo "Mailvane reads the Maildir $maildir."
    deliver_later &
    delivery=$!
fi

if [ -z "$headless" ]; then
    echo "Mailvane runs as an icon; its commands are in the icon's system menu."
    "$WINE" "$program" "$@" >/dev/null 2>&1 </dev/null
    [ -n "$delivery" ] && kill "$delivery" 2>/dev/null
    exit 0
fi

shots="$BUILD_ROOT/screenshots"
mkdir -p "$shots"
seconds="${RUN_SECONDS:-16}"
echo "No display: running Mailvane under Xvfb ($DISPLAY) for $seconds s; screenshots go to $shots."
# A virtual desktop draws captions and the minimised icon, which bare Xvfb does not.
"$WINE" explorer /desktop=Mailvane,800x600 "$program" "$@" >/dev/null 2>&1 </dev/null &
sleep 3
import -window root -display "$DISPLAY" "$shots/desktop-start.png" 2>/dev/null && echo "Saved $shots/desktop-start.png"
sleep $((seconds - 3))
[ -n "$delivery" ] && wait "$delivery" 2>/dev/null || true
import -window root -display "$DISPLAY" "$shots/desktop.png" 2>/dev/null && echo "Saved $shots/desktop.png"
