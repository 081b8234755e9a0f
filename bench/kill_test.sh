#!/usr/bin/env bash
# Crash safety at 20 points: builds the kill test and runs it with 20 SIGKILL points spread over a
# first run of a mixed tree (400 small files, six of 1 MiB, two of two chunks; eight files in
# flight), each followed by a clean run, and prints one line per point. ./test.sh runs the same
# test with 4 points.
#   KILL_POINTS=N   another number of points
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target integration_kill_test >/dev/null
VEXMOOR_KILL_POINTS=${KILL_POINTS:-20} build/default/tests/integration_kill_test |
    grep -E '^kill point|^\[  (PASSED|FAILED)|Failure|Expected|Which is'
