#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. Exits non-zero on any failure.
#   VEXMOOR_SKIP_WINDOWS=1 ./test.sh   skips the Windows build and its tests under Wine
set -euo pipefail
cd "$(dirname "$0")"

deps_args=()
if [ "${VEXMOOR_SKIP_WINDOWS:-0}" = 1 ]; then
    deps_args+=(--no-windows)
fi
scripts/install-deps "${deps_args[@]}"

jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset default
cmake --build --preset default --parallel "$jobs"
ctest --preset default --parallel "$jobs"

# The parsers of server pages, manifests and console output under libFuzzer, briefly.
scripts/run-fuzzers

if [ "${VEXMOOR_SKIP_WINDOWS:-0}" != 1 ]; then
    # The libraries come from their cache, or are built into it first (see README.md for times).
    windows_libs=$(scripts/build-windows-libs)
    cmake --preset mingw -DCMAKE_PREFIX_PATH="$windows_libs"
    cmake --build --preset mingw --parallel "$jobs"
    ctest --preset mingw -L windows --parallel "$jobs"
fi
