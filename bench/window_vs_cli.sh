#!/usr/bin/env bash
# A first run of the small-file tree started from the window (bench/window/window_run_bench.cpp)
# against the same run by vexmoor-backup, alternating (window, cli, then cli, window, ...), each
# with a fresh server data folder and a fresh manifest. Prints every run, then min and median of
# each side and their ratio.
#   BENCH_WORK=/path   data, server storage and state (default bench/data)
#   BENCH_SMALL=N      number of small files (default 100000)
#   BENCH_ROUNDS=N     runs of each side (default 2)
#   BENCH_TREE=/path   back up this folder instead (e.g. a tree of bench/generate_drive_tree.py)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

if [ -n "${BENCH_BIN:-}" ]; then
    backup=$BENCH_BIN/vexmoor-backup
    window=$BENCH_BIN/bench_window_run_bench
    server_bin=$BENCH_BIN/vexmoor-storage-server
else
    cmake --preset default >/dev/null
    cmake --build build/default -j2 --target vexmoor-backup vexmoor-storage-server \
        bench_window_run_bench >/dev/null
    bin=$repo/build/default
    backup=$bin/src/cli/vexmoor-backup
    window=$bin/tests/bench_window_run_bench
    server_bin=$bin/tools/storage_server/vexmoor-storage-server
fi
work=${BENCH_WORK:-$repo/bench/data}
small_count=${BENCH_SMALL:-100000}
rounds=${BENCH_ROUNDS:-2}

if [ -n "${BENCH_TREE:-}" ]; then
    small=$BENCH_TREE
    small_count=$(find "$small" -type f | wc -l)
else
    tree=$work/window-vs-cli-$small_count
    if [ ! -f "$tree/.complete" ]; then
        rm -rf "$tree"
        echo "generating $small_count files in $tree ..." >&2
        python3 bench/generate_data.py "$tree" --small-files "$small_count" --large-files 0
        touch "$tree/.complete"
    fi
    small=$tree/small
fi

run=$work/window-vs-cli-run
rm -rf "$run"
mkdir -p "$run"
password=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
(umask 077 && printf 'bench:%s\n' "$password" >"$run/users")

server_pid=
stop_server() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        server_pid=
    fi
}
trap stop_server EXIT

# A server on a fresh, empty data folder (the certificate is made once and kept).
start_server() {
    stop_server
    rm -rf "$run/server" "$run/server.port"
    mkdir -p "$run/server"
    "$server_bin" --listen 127.0.0.1:0 --data "$run/server" --users-file "$run/users" \
        --tls-dir "$run/tls" --port-file "$run/server.port" >"$run/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do [ -s "$run/server.port" ] && break; sleep 0.1; done
    url=https://127.0.0.1:$(cat "$run/server.port")
}

results=$run/results.tsv
: >"$results"

field() { sed -n "s/^$1=//p" "$run/window.out"; }

run_window() {
    start_server
    rm -rf "$run/window-state"
    sync
    /usr/bin/time -f '%e %M' -o "$run/time.out" "$window" --storage-url "$url" \
        --ca-file "$run/tls/ca.pem" --user bench --device-name window --work "$run/window-state" \
        "$small" <<<"$password" >"$run/window.out" 2>"$run/window.err" || {
        echo "window run failed" >&2; cat "$run/window.out" "$run/window.err" >&2; exit 1; }
    cp "$run/window.out" "$run/window-$round.out"
    printf 'window\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(field run_seconds)" "$(field peak_rss_mib)" \
        "$(field pump_longest_ms)" "$(field pump_median_ms)" "$(field timer_late_ms)" \
        "$(field status)" | tee -a "$results" >&2
}

run_cli() {
    start_server
    rm -rf "$run/cli-state"
    mkdir -p "$run/cli-state"
    sync
    /usr/bin/time -f '%e %M %U %S' -o "$run/time.out" "$backup" --storage-url "$url" \
        --ca-file "$run/tls/ca.pem" --user bench --password-stdin --device-name cli \
        --state "$run/cli-state/backup_state.sqlite3" "$small" <<<"$password" \
        >"$run/cli.out" 2>&1 || {
        echo "cli run failed" >&2; tail -20 "$run/cli.out" >&2; exit 1; }
    cp "$run/cli.out" "$run/cli-$round.out"
    read -r seconds kib user sys <"$run/time.out"
    echo "cli_process_cpu_seconds=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" >>"$run/cli-$round.out"
    printf 'cli\t%s\t%s\t-\t-\t-\t%s\n' "$seconds" "$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')" \
        "$(tail -1 "$run/cli.out")" | tee -a "$results" >&2
}

for round in $(seq "$rounds"); do
    if [ $((round % 2)) = 1 ]; then run_window; run_cli; else run_cli; run_window; fi
done
stop_server

echo
echo "$small_count files, $rounds runs a side (window: start press to \"Backup complete.\"; cli: whole process)"
echo "| side | seconds | peak MiB | longest pump pass ms | median pass ms | longest timer delay ms | end |"
echo "|---|---:|---:|---:|---:|---:|---|"
while IFS=$'\t' read -r side seconds mib longest median late end; do
    printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$side" "$seconds" "$mib" "$longest" "$median" "$late" "$end"
done <"$results"
# stats SIDE: min and median seconds
stats() {
    awk -F'\t' -v side="$1" '$1 == side { print $2 }' "$results" | sort -g |
        awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print v[1], m }'
}
read -r window_min window_median < <(stats window)
read -r cli_min cli_median < <(stats cli)
awk -v wm="$window_min" -v wd="$window_median" -v cm="$cli_min" -v cd="$cli_median" 'BEGIN {
    printf "window min %.2f s, median %.2f s; cli min %.2f s, median %.2f s\n", wm, wd, cm, cd
    printf "ratio window/cli: min %.3f, median %.3f (budget 1.1)\n", wm / cm, wd / cd }'
awk -F'\t' '$1 == "window" { if ($4 > p) p = $4; if ($3 > r) r = $3 } END {
    printf "window: longest pump pass %.2f ms (budget 50), peak memory %.1f MiB (budget 160)\n", p, r }' "$results"
