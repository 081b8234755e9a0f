# The reference server under a benchmark: a work folder removed on exit, a "bench" user with a
# random password, and the server started on a free loopback port. Sourced by the benchmark
# scripts.
#
#   bench_work NAME      makes the work folder (under BENCH_WORK, else TMPDIR or /tmp) in `work`
#                        and stops the server and removes the folder when the script exits.
#   bench_server BIN ARGS...
#                        writes WORK/users, starts BIN on 127.0.0.1 with a free port and ARGS
#                        (its log in WORK/server.log) and waits for it; leaves `password`,
#                        `server_pid` and `port`.
bench_work() {
    work=$(mktemp -d "${BENCH_WORK:-${TMPDIR:-/tmp}}/$1.XXXXXX")
    server_pid=
    trap bench_cleanup EXIT
}

bench_cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}

bench_server() {
    local bin=$1
    shift
    password=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
    (umask 077 && printf 'bench:%s\n' "$password" > "$work/users")
    "$bin" --listen 127.0.0.1:0 --users-file "$work/users" --port-file "$work/port" "$@" \
        > "$work/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
    [ -s "$work/port" ] || { echo "server did not start:" >&2; cat "$work/server.log" >&2; exit 1; }
    port=$(cat "$work/port")
}
