#!/bin/sh
# Runs, under Wine in a throwaway prefix, the tests that do not depend on the edition once and
# then the tests of each given edition, and says how long each part took.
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
times=""
# part LABEL TITLE: the tests labelled LABEL (CTest's labels are patterns: anchored here).
part() {
    echo "== $2"
    started=$(date +%s)
    # shellcheck disable=SC2086
    ctest --test-dir "$BUILD_ROOT" -L "^$1\$" --output-on-failure ${CTEST_ARGS:-} || status=1
    times="$times$2: $(($(date +%s) - started)) s
"
}
part shared "Tests that do not depend on the edition"
for edition in "$@"; do
    part "$edition" "Tests of the $edition edition"
done
printf '== Times\n%s' "$times"
exit $status
