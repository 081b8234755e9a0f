# Shared by the scripts of the Windows tests under Wine: a work folder, the reference storage
# server on Linux, a private X server, and finding windows by title. Sourced, not run; a script
# that must let something go before the work folder is removed defines on_session_end.
# The Wine prefix and the Qt variables come from the environment (see CMakeLists.txt).

work=$(mktemp -d "${TMPDIR:-/tmp}/vexmoor-wine-XXXXXX")
server_pid=
xvfb_pid=
on_session_end() { :; }
session_cleanup() {
    on_session_end
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap 'session_cleanup' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A Linux path as Wine's Z: drive names it.
windows_path() {
    local path=${1//\//\\}
    printf 'Z:%s' "$path"
}

# start_storage_server SERVER: a server with the account alice / "correct horse"; sets port.
start_storage_server() {
    mkdir -p "$work/data"
    (umask 077 && printf 'alice:correct horse\n' > "$work/users" &&
        printf 'correct horse\n' > "$work/password")
    "$1" --data "$work/data" --tls-dir "$work/tls" --users-file "$work/users" \
        --port-file "$work/port" > "$work/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 1 300); do
        [ -s "$work/port" ] && break
        kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
        sleep 0.1
    done
    port=$(cat "$work/port")
}

# start_xvfb [SIZE]: a private X server; exports DISPLAY.
start_xvfb() {
    local size=${1:-1366x768}
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3> "$work/display" \
        > "$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=:$(head -1 "$work/display")
}

# wait_for_window TITLE_REGEX SECONDS: prints the first window's id, or fails.
wait_for_window() {
    local id
    for _ in $(seq 1 $(($2 * 5))); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.2
    done
    return 1
}

# wait_for_exit PID SECONDS: true when the process ended in time; its status in exit_status.
wait_for_exit() {
    for _ in $(seq 1 $(($2 * 5))); do
        if ! kill -0 "$1" 2>/dev/null; then
            exit_status=0
            wait "$1" || exit_status=$?
            return 0
        fi
        sleep 0.2
    done
    return 1
}
