#!/bin/sh
# Builds the given editions (en, de, fr) into build/EDITION.
set -e
cd "$(dirname "$0")/.."
# BUILD_ROOT lets several builds live side by side (default: build).
BUILD_ROOT="${BUILD_ROOT:-build}"
# BUILD_TARGETS limits the build to those targets (default: everything, tests included).
jobs=$(nproc 2>/dev/null || echo 2)
for edition in "$@"; do
    cmake -S . -B "$BUILD_ROOT/$edition" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=Release -DMAILVANE_EDITION="$edition" >/dev/null
    # shellcheck disable=SC2086
    cmake --build "$BUILD_ROOT/$edition" -j "$jobs" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
done
