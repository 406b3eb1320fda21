#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs every test; then builds the
# readers and the skin store with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# their tests again there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAMBRIX_SANITIZE=ON
cmake --build build-sanitize -j "$jobs" --target sanitize_tests
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-sanitize -L sanitize --output-on-failure -j "$jobs"
