#!/bin/sh
# Installs what the build and the tests need from Debian's packages, when it is missing.
set -e

missing=""
need() { # need COMMAND-OR-PATH PACKAGE
    if ! command -v "$1" >/dev/null 2>&1 && [ ! -e "$1" ]; then
        missing="$missing $2"
    fi
}
need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64
need x86_64-w64-mingw32-windres binutils-mingw-w64-x86-64
need /usr/lib/wine/wine64 wine64
need wineserver wine
need Xvfb xvfb
need xauth xauth
need cmake cmake
need /usr/src/googletest/CMakeLists.txt googletest
need import imagemagick
need doveadm dovecot-core
need makensis nsis
need /usr/lib/dovecot/imap-login dovecot-imapd
need openssl openssl
# Exim's daemon with the authenticator that hands SASL to Dovecot, for the tests' sign-in with
# OAuth tokens (the light daemon has none).
if ! exim4 -bV 2>/dev/null | grep -q '^Authenticators:.* dovecot'; then
    missing="$missing exim4-daemon-heavy"
fi
# Cyrus and Courier run from their own packages, unpacked by the tests (they cannot be installed
# beside Dovecot); these libraries of theirs can.
need /usr/lib/x86_64-linux-gnu/libical.so.3 libical3
need /usr/lib/x86_64-linux-gnu/libxapian.so.30 libxapian30
need /usr/lib/x86_64-linux-gnu/libfam.so.0 libgamin0
need /usr/libexec/gam_server gamin
need /usr/lib/x86_64-linux-gnu/sasl2/libsasldb.so.2 libsasl2-modules-db
need /usr/bin/python3 python3
# The tests of finding an account's servers run a DNS server of their own (the binary alone,
# without the system service of the package dnsmasq).
need /usr/sbin/dnsmasq dnsmasq-base
# The tests' OAuth 2.0 provider.
need /usr/lib/python3/dist-packages/authlib python3-authlib

[ -z "$missing" ] && exit 0

echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq $missing mingw-w64-tools >/dev/null
