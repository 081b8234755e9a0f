#!/usr/bin/env bash
# A whole drive: trees of tiny files in three levels of folders (bench/generate_drive_tree.py),
# for each size a first run, then no-change runs alternating with a `find -printf '%s %T@'` stat
# walk of the same tree, then the live scan alternating with the same walk. Wall time and peak
# memory of every process come from /usr/bin/time; each ratio is taken pair by pair and the
# median is printed. Also prints the time of a run over an empty folder (process start, sign-in,
# folder requests, manifest open).
#   BENCH_WORK=/path     trees, server storage and manifests (default bench/data)
#   BENCH_SIZES="N ..."  tree sizes (default "10000 100000 1000000")
#   BENCH_ROUNDS=N       pairs per comparison (default 5)
#   BENCH_BIN=/path      folder holding vexmoor-backup, vexmoor-storage-server and
#                        vexmoor-live-scan-bench (default: this tree's build, built first)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
if [ -z "${BENCH_BIN:-}" ]; then
    cmake --preset default >/dev/null
    cmake --build --preset default --parallel 6 \
        --target vexmoor-backup vexmoor-storage-server vexmoor-live-scan-bench >/dev/null
    backup=$repo/build/default/src/cli/vexmoor-backup
    server_bin=$repo/build/default/tools/storage_server/vexmoor-storage-server
    live_bench=$repo/build/default/bench/vexmoor-live-scan-bench
else
    backup=$BENCH_BIN/vexmoor-backup
    server_bin=$BENCH_BIN/vexmoor-storage-server
    live_bench=$BENCH_BIN/vexmoor-live-scan-bench
fi
work=${BENCH_WORK:-$repo/bench/data}
sizes=${BENCH_SIZES:-"10000 100000 1000000"}
rounds=${BENCH_ROUNDS:-5}
mkdir -p "$work"

password=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
(umask 077 && printf 'bench:%s\n' "$password" >"$work/drive-users")
server_pid=
stop_server() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        server_pid=
    fi
}
trap stop_server EXIT
start_server() {
    stop_server
    rm -rf "$work/drive-server" "$work/drive-server.port"
    mkdir -p "$work/drive-server"
    "$server_bin" --listen 127.0.0.1:0 --data "$work/drive-server" --users-file "$work/drive-users" \
        --tls-dir "$work/drive-tls" --port-file "$work/drive-server.port" >"$work/drive-server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do [ -s "$work/drive-server.port" ] && break; sleep 0.1; done
    url=https://127.0.0.1:$(cat "$work/drive-server.port")
}

# timed NAME COMMAND...: runs it, appends "NAME seconds peak_KiB" to $results
timed() {
    local name=$1
    shift
    /usr/bin/time -f '%e %M' -o "$work/drive-time.out" "$@" >"$work/drive-$name.out" 2>&1 || {
        echo "$name failed:" >&2
        tail -5 "$work/drive-$name.out" >&2
        exit 1
    }
    read -r seconds kib <"$work/drive-time.out"
    echo "$name $seconds $kib" >>"$results"
}
backup_run() {  # backup_run NAME SOURCE
    timed "$1" "$backup" --storage-url "$url" --ca-file "$work/drive-tls/ca.pem" --user bench \
        --password-stdin --device-name drive --state "$work/drive-state.sqlite3" "$2" <<<"$password"
}
find_walk() { timed "$1" sh -c 'exec find "$1" -printf "%s %T@\n" >/dev/null' find "$2"; }
# pairs A B: medians of A and B, median and min of A/B over alternating pairs, peak memory of A
pairs() {
    python3 - "$1" "$2" "$results" <<'PY'
import statistics, sys
a, b, path = sys.argv[1:]
rows = [line.split() for line in open(path)]
ta = [float(r[1]) for r in rows if r[0] == a]
tb = [float(r[1]) for r in rows if r[0] == b]
peak = max(int(r[2]) for r in rows if r[0] == a) / 1024
ratios = [x / y for x, y in zip(ta, tb)]
print(f"{a} {statistics.median(ta):.3f} s / {b} {statistics.median(tb):.3f} s (medians): "
      f"ratio median {statistics.median(ratios):.2f}, min {min(ratios):.2f}; peak {peak:.1f} MiB")
PY
}
median_of() {  # median_of NAME: median seconds of NAME's runs
    python3 -c 'import statistics, sys; print(f"{statistics.median(float(l.split()[1]) for l in open(sys.argv[2]) if l.split()[0] == sys.argv[1]):.3f}")' "$1" "$results"
}

empty=$work/drive-empty
mkdir -p "$empty"
for size in $sizes; do
    tree=$work/drive-$size/tree
    if [ ! -f "$work/drive-$size/.complete" ]; then
        rm -rf "$work/drive-$size"
        echo "generating $size files ..." >&2
        python3 bench/generate_drive_tree.py "$tree" "$size"
        touch "$work/drive-$size/.complete"
    fi
    results=$work/drive-results-$size.txt
    : >"$results"
    start_server
    rm -f "$work/drive-state.sqlite3"*
    sync
    backup_run first "$tree"
    grep -q '^Backup complete. Uploaded '"$size"'; skipped 0; failed 0.$' "$work/drive-first.out" || {
        echo "first run did not upload every file:" >&2
        tail -3 "$work/drive-first.out" >&2
        exit 1
    }
    for round in $(seq "$rounds"); do
        if [ $((round % 2)) = 1 ]; then
            backup_run nochange "$tree"
            find_walk find "$tree"
        else
            find_walk find "$tree"
            backup_run nochange "$tree"
        fi
        backup_run empty "$empty"
    done
    grep -q "skipped $size; failed 0.\$" "$work/drive-nochange.out" || {
        echo "no-change run did not skip every file" >&2
        exit 1
    }
    for round in $(seq "$rounds"); do
        timed live "$live_bench" "$tree" 1
        find_walk find_live "$tree"
    done
    stop_server
    awk -v n="$size" '$1 == "first" {
        printf "%s files: first run %.2f s, %.0f files/s, peak %.1f MiB (%.0f bytes a file)\n",
            n, $2, n / $2, $3 / 1024, $3 * 1024 / n }' "$results"
    echo "$size files: no-change $(pairs nochange find)"
    echo "  a run over an empty folder (start, sign-in, folder requests): $(median_of empty) s (median)"
    echo "$size files: live scan $(pairs live find_live)"
done
