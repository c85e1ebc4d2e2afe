#!/bin/sh
# Builds the given editions (en, de, fr) in one tree: what they share once in build/, each
# edition's program and tests in build/EDITION.
set -e
cd "$(dirname "$0")/.."
# BUILD_ROOT lets several builds live side by side (default: build).
BUILD_ROOT="${BUILD_ROOT:-build}"
# BUILD_TARGETS limits the build to those targets (default: everything, tests included).
jobs=$(nproc 2>/dev/null || echo 2)
editions=$(echo "$@" | tr ' ' ';')
# The toolchain counts only when the tree is made; named again, CMake warns that it went unused.
toolchain=""
[ -f "$BUILD_ROOT/CMakeCache.txt" ] || toolchain="-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake"
cmake -S . -B "$BUILD_ROOT" $toolchain -DCMAKE_BUILD_TYPE=Release -DMAILVANE_EDITIONS="$editions" >/dev/null
# shellcheck disable=SC2086
cmake --build "$BUILD_ROOT" -j "$jobs" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
