#!/bin/sh
# The installer's test: installs, upgrades and uninstalls it silently in a throwaway Wine prefix
# of its own, and has installer_checks.exe look at the machine after each step.
#   sh scripts/test-installer.sh SETUP.EXE CHECKS.EXE
# Exits with 77 (CTest's skip) when the installer has not been built (make dist).
set -e
cd "$(dirname "$0")/.."
setup="$1"
checks="$2"
if [ ! -f "$setup" ]; then
    echo "$setup is missing: run make dist first"
    exit 77
fi
. scripts/wine-env.sh
work=$(mktemp -d /tmp/mailvane-installer.XXXXXX)
WINEPREFIX="$work/prefix"
export WINEPREFIX
trap 'stop_wine; rm -rf "$work"' EXIT INT TERM
ensure_display
start_wine
installed="$WINEPREFIX/drive_c/Program Files/Mailvane"

fail() {
    echo "FAILED: $*"
    exit 1
}

# install EXPECTED-EXIT-CODE OPTIONS...
install() {
    expected="$1"
    shift
    echo "== setup $*"
    code=0
    "$WINE" "$setup" "$@" >"$work/setup.log" 2>&1 </dev/null || code=$?
    [ "$code" -eq "$expected" ] || fail "the installer ended with $code, not $expected"
}

# The uninstaller copies itself away and runs from there, so wait for the folder it removes last.
uninstall() {
    echo "== uninstall"
    "$WINE" 'C:\Program Files\Mailvane\uninstall.exe' /S >"$work/uninstall.log" 2>&1 </dev/null ||
        fail "the uninstaller did not start"
    waited=0
    while [ -e "$installed" ] && [ $waited -lt 600 ]; do sleep 0.1; waited=$((waited + 1)); done
}

check() {
    if ! "$WINE" "$checks" "$@" >"$work/checks.log" 2>&1 </dev/null; then
        cat "$work/checks.log"
        fail "installer_checks $*"
    fi
    grep -E '^\[  (PASSED|SKIPPED) ' "$work/checks.log" || true
}

# The mail client the fresh prefix has, as the uninstaller must give it back.
"$WINE" reg query 'HKLM\Software\Clients\Mail' /ve >"$work/client.txt" 2>&1 </dev/null || true
previous=$(sed -n 's/^ *(Default) *REG_SZ *//p' "$work/client.txt" | tr -d '\r')
echo "The prefix's mail client: ${previous:-none}"

install 2 /S /EDITION=xx
[ ! -e "$installed" ] || fail "a bad option still installed"

# Another Simple MAPI client is registered and the store is not asked for: it stays away.
install 0 /S /EDITION=en
check installed en no no "$previous"

ini="$WINEPREFIX/drive_c/windows/MVSTORE.INI"
# The [OAuth] section of MVSTORE.INI as key=value lines, whatever encoding the INI file has.
oauth_section() {
    [ -f "$ini" ] || return 0
    tr -d '\000\r' <"$ini" | sed -n '/^\[OAuth\]/,/^\[/p' | grep -v '^\[' || true
}
[ -z "$(oauth_section)" ] || fail "an installation without /OAUTHCLIENT wrote an [OAuth] section"

# Over the first installation: another edition, the store and the start-up entry asked for, and
# the organisation's OAuth client given (an empty secret writes nothing).
install 0 /S /EDITION=fr /MAILCLIENT=yes /STARTUP=yes /OAUTHCLIENT=abc /OAUTHSECRET=
check installed fr yes yes "$previous"
[ "$(oauth_section)" = "Client=abc" ] || fail "[OAuth] holds \"$(oauth_section)\", not Client=abc"

# Over a running Mailvane, which the installer ends: the store left out goes, the client it
# replaced comes back, and the start-up entry stays.
"$WINE" 'C:\Program Files\Mailvane\MAILVN32.EXE' >"$work/running.log" 2>&1 </dev/null &
running=$!
check running
install 0 /S /EDITION=de /MAILCLIENT=no
waited=0
while kill -0 "$running" 2>/dev/null && [ $waited -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
kill -0 "$running" 2>/dev/null && fail "the installer left Mailvane running"
check installed de no yes "$previous"
uninstall
check removed "$previous"
[ "$(oauth_section)" = "Client=abc" ] || fail "the uninstaller took the administrator's [OAuth] Client= away"

# With no mail client at all, the store comes unasked, and the uninstaller leaves none.
"$WINE" reg delete 'HKLM\Software\Clients\Mail' /ve /f >"$work/reg.log" 2>&1 </dev/null
install 0 /S
check installed en yes no
uninstall
check removed
echo "The installer passed."
