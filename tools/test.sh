#!/usr/bin/env bash
# Installs what the project needs, checks the formatting of the tracked sources, builds
# everything with warnings as errors and runs every test; does the same in a Release build,
# what packagers build, so that no test depends on one build type's binaries; then builds
# the tests labelled "sanitize" with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs them again there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)

git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBRIX_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMBRIX_WERROR=ON
cmake --build build-release -j "$jobs"
ctest --test-dir build-release --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAMBRIX_SANITIZE=ON \
    -DTAMBRIX_WERROR=ON
cmake --build build-sanitize -j "$jobs" --target sanitize_tests
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-sanitize -L sanitize --output-on-failure -j "$jobs"
