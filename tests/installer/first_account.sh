#!/bin/sh
# A new user's first hour, end to end, in a throwaway Wine prefix of its own: the installer run
# silently with the store, the tests' Dovecot and Exim on loopback as the provider's servers, and
# first_account.exe, which sets up the account in the store's dialog from the Start menu and sees
# the installed program announce a message that came to it.
#   sh tests/installer/first_account.sh SETUP.EXE FIRST_ACCOUNT.EXE EDITION
# Exits with 77 (CTest's skip) when the installer has not been built (make dist), or without root,
# which the mail servers need.
set -e
cd "$(dirname "$0")/../.."
setup="$1"
program="$2"
edition="$3"
if [ ! -f "$setup" ]; then
    echo "$setup is missing: run make dist first"
    exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the tests' mail servers need root"
    exit 77
fi
. scripts/wine-env.sh
work=$(mktemp -d /tmp/mailvane-first-account.XXXXXX)
# Dovecot's mail processes run as the mail user, who must reach the servers' folder.
chmod 755 "$work"
WINEPREFIX="$work/prefix"
export WINEPREFIX
servers="$work/servers"
cleanup() {
    stop_wine
    sh tests/store/mail_servers.sh "$servers" stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

fail() {
    echo "FAILED: $*"
    exit 1
}

# Four loopback ports free at this moment: IMAP, IMAPS, SMTP and SMTPS.
ports=$(/usr/bin/python3 -c '
import socket
held = [socket.socket() for _ in range(4)]
for s in held:
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in held))
for s in held:
    s.close()')
set -- $ports
imaps_port=$2
smtp_port=$3
mkdir "$servers"
sh tests/store/mail_servers.sh "$servers" "$@" >"$work/servers.log" 2>&1 || {
    cat "$work/servers.log"
    fail "the tests' mail servers did not start"
}

ensure_display
start_wine
use_wine_desktop
echo "== setup /S /EDITION=$edition /MAILCLIENT=yes"
"$WINE" "$setup" /S "/EDITION=$edition" /MAILCLIENT=yes >"$work/setup.log" 2>&1 </dev/null ||
    fail "the installer ended with $?"
code=0
"$WINE" "$program" "$work" "$imaps_port" "$smtp_port" >"$work/first_account.log" 2>&1 </dev/null || code=$?
cat "$work/first_account.log"
[ "$code" -eq 0 ] || fail "first_account ended with $code"
echo "From the installer to the announced message: passed."
