#!/bin/sh
# Builds the given editions (en, de, fr) into build/EDITION.
set -e
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
for edition in "$@"; do
    cmake -S . -B "build/$edition" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=Release -DMAILVANE_EDITION="$edition" >/dev/null
    cmake --build "build/$edition" -j "$jobs"
done
