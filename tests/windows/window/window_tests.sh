#!/usr/bin/env bash
# The window's in-process tests under Wine against the reference storage server on Linux.
#   window_tests.sh TEST_EXE STORAGE_SERVER WINE
set -euo pipefail
test_exe=$1 server=$2 wine=$3
[ -x "$server" ] || { echo "the Linux storage server is not built: $server" >&2; exit 1; }
# shellcheck source=../wine_session.sh
source "$(dirname "$0")/../wine_session.sh"

start_storage_server "$server"
"$wine" "$test_exe" --storage-url "https://127.0.0.1:$port" \
    --ca-file "$(windows_path "$work/tls/ca.pem")" --user alice \
    --password-file "$(windows_path "$work/password")"
