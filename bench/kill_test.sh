#!/usr/bin/env bash
# Crash safety at 20 points: builds the kill tests and runs each with 20 SIGKILL points, printing
# one line per point. The backup's: spread over a first run of a mixed tree (400 small files, six
# of 1 MiB, two of two chunks; eight files in flight), each followed by a clean run. The
# restore's: spread over a restore of a tree (300 small files, four of 3 MiB, one of 24 MiB),
# each followed by a clean restore. ./test.sh runs the same tests with 4 points.
#   KILL_POINTS=N   another number of points
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target integration_kill_test integration_restore_kill_test >/dev/null
for test in integration_kill_test integration_restore_kill_test; do
    echo "== $test"
    VEXMOOR_KILL_POINTS=${KILL_POINTS:-20} build/default/tests/$test |
        grep -E '^kill point|^\[  (PASSED|FAILED)|Failure|Expected|Which is'
done
