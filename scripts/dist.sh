#!/bin/sh
# Builds the Windows installer dist/mailvane-setup-VERSION.exe (makensis) and the portable zip
# dist/mailvane-VERSION-portable.zip from the three editions' programs.
set -e
cd "$(dirname "$0")/.."
BUILD_ROOT="${BUILD_ROOT:-build}"
DIST="${DIST:-dist}"
# Only the shipped binaries (the store comes beside each program): the tests need not be built
# for a release.
BUILD_TARGETS="MAILVN32_en MAILVN32_de MAILVN32_fr" sh scripts/build.sh en de fr
version=$(cat "$BUILD_ROOT/VERSION")
mkdir -p "$DIST"
root=$(cd "$BUILD_ROOT" && pwd)
dist=$(cd "$DIST" && pwd)

setup="$dist/mailvane-setup-$version.exe"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DBUILD_ROOT="$root" -DOUTFILE="$setup" \
    installer/mailvane.nsi
echo "Built $setup"

# The zip holds the store once and each edition's program in a folder of its own; the store is
# the same in every edition, as in the installer.
stage="$dist/stage"
rm -rf "$stage"
mkdir -p "$stage/mailvane-$version"
cp "$root/MVSTORE.DLL" "$root/MVSETUP.EXE" "$stage/mailvane-$version/"
for edition in en de fr; do
    mkdir -p "$stage/mailvane-$version/$edition"
    cp "$root/$edition/MAILVN32.EXE" "$stage/mailvane-$version/$edition/"
done
zip="$dist/mailvane-$version-portable.zip"
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip "mailvane-$version")
rm -rf "$stage"
echo "Built $zip"
