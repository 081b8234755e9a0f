#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. Exits non-zero on any failure.
#   VEXMOOR_SKIP_WINDOWS=1 ./test.sh      skips the Windows build and its tests under Wine
#   VEXMOOR_SKIP_SANITIZERS=1 ./test.sh   skips the runs under AddressSanitizer and ThreadSanitizer
#   VEXMOOR_BUILD_QT=1 ./test.sh          also builds Qt for MinGW first when its cache is missing
#                                         (30 minutes or more on 2 cores), so the window's tests run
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

# Under the sanitizers, only the tests that need them and what they run are built in those trees:
# leaving the program while a run or a sign-in goes on (ASan and TSan), and the files in flight
# with the kill test (TSan), the backup's and the restore's.
if [ "${VEXMOOR_SKIP_SANITIZERS:-0}" != 1 ]; then
    cmake --preset asan
    cmake --build --preset asan --parallel "$jobs" \
        --target gui_integration_exit_test vexmoor-storage-server
    ctest --preset asan -R '^gui_integration\.exit_test$'

    cmake --preset tsan
    cmake --build --preset tsan --parallel "$jobs" --target gui_integration_exit_test \
        vexmoor-storage-server vexmoor-backup vexmoor-restore integration_backup_run_test \
        integration_kill_test integration_restore_run_test integration_restore_kill_test
    ctest --preset tsan -R '^(gui_integration\.exit_test|integration\.(restore_)?kill_test)$'
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        build/tsan/tests/integration_backup_run_test --gtest_filter='*InFlight*'
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        build/tsan/tests/integration_restore_run_test
fi

if [ "${VEXMOOR_SKIP_WINDOWS:-0}" != 1 ]; then
    # The libraries come from their cache, or are built into it first (see README.md for times).
    windows_libs=$(scripts/build-windows-libs)
    # The window for Windows needs Qt built for MinGW; the configure step finds its cache. Building
    # that cache would take half of this script's hour on a fresh machine, so it is built only
    # when asked for (README.md).
    if [ "${VEXMOOR_BUILD_QT:-0}" = 1 ]; then
        scripts/build-qt-mingw > /dev/null
    fi
    have_windows_qt=0
    scripts/build-qt-mingw --check > /dev/null 2>&1 && have_windows_qt=1
    cmake --preset mingw -DCMAKE_PREFIX_PATH="$windows_libs" -DVEXMOOR_QT_MINGW_PREFIX=
    cmake --build --preset mingw --parallel "$jobs"
    ctest --preset mingw -L windows --parallel "$jobs"
    if [ "$have_windows_qt" = 0 ]; then
        echo "test.sh: SKIPPED the tests of vexmoor-drive.exe and its installer under Wine:" \
            "Qt for MinGW is not built (scripts/build-qt-mingw builds it, about 30 minutes)"
    fi
fi
