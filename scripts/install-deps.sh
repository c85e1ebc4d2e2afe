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
need exim4 exim4-daemon-light

[ -z "$missing" ] && exit 0

echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq $missing mingw-w64-tools >/dev/null
