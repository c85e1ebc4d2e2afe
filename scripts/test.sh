#!/bin/sh
# Runs every test of the given editions under Wine, in a throwaway prefix.
set -e
cd "$(dirname "$0")/.."
# BUILD_ROOT lets several builds live side by side (default: build).
BUILD_ROOT="${BUILD_ROOT:-build}"
. scripts/wine-env.sh

WINEPREFIX=$(mktemp -d /tmp/mailvane-test.XXXXXX)/prefix
export WINEPREFIX
trap 'stop_wine; rm -rf "$(dirname "$WINEPREFIX")"' EXIT INT TERM
ensure_display
start_wine
use_wine_desktop

status=0
for edition in "$@"; do
    echo "== Tests of the $edition edition"
    ctest --test-dir "$BUILD_ROOT/$edition" --output-on-failure ${CTEST_ARGS:-} || status=1
done
exit $status
