#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. Exits non-zero on any failure.
#   VEXMOOR_SKIP_WINDOWS=1 ./test.sh   skips the Windows build and its tests under Wine
#   VEXMOOR_SKIP_TSAN=1 ./test.sh      skips the ThreadSanitizer run of the files in flight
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

# The files in flight and the kill test again under ThreadSanitizer (clang); only the targets
# they need are built, so the window and the rest stay out of this build.
if [ "${VEXMOOR_SKIP_TSAN:-0}" != 1 ]; then
    cmake --preset tsan
    cmake --build --preset tsan --parallel "$jobs" \
        --target integration_backup_run_test integration_kill_test
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
    build/tsan/tests/integration_backup_run_test --gtest_filter='*InFlight*'
    build/tsan/tests/integration_kill_test
    unset TSAN_OPTIONS
fi

if [ "${VEXMOOR_SKIP_WINDOWS:-0}" != 1 ]; then
    cmake --preset mingw
    cmake --build --preset mingw --parallel "$jobs"
    ctest --preset mingw -L windows
fi
