#!/usr/bin/env bash
# Restore speed against the reference server on loopback over HTTPS, each figure paired with a
# reference in the same run:
#   large: 1 GiB of large files (8 x 128 MiB) restored by vexmoor-restore, against curl fetching
#          the same files to disk over HTTPS (one curl, one kept-alive connection; and curl
#          --parallel with 8 at once); ROUNDS pairs, alternating, median of each.
#   small: FILES small files (1 to 16 KiB) with 8 in flight and with 1, then the same with every
#          answer 20 ms late (--answer-delay-ms 20).
# Peak memory of every vexmoor-restore run from /usr/bin/time -v. The files are put into the
# server's storage directly (no manifest: each file is checked against its announced length;
# MANIFEST=1 adds a manifest with every large file's SHA-256, so that they are hashed too).
#   ROUNDS=3  FILES=10000  DELAY_FILES=FILES  BENCH_WORK=dir  PARTS="large small slow"
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${ROUNDS:-3}
files=${FILES:-10000}
delay_files=${DELAY_FILES:-$files}
parts=${PARTS:-large small slow}
build=build/default
restore_bin=$build/src/cli/vexmoor-restore
server_bin=$build/tools/storage_server/vexmoor-storage-server
cmake --preset default > /dev/null
cmake --build --preset default --parallel 6 --target vexmoor-restore vexmoor-storage-server > /dev/null

work=$(mktemp -d "${BENCH_WORK:-${TMPDIR:-/tmp}}/vexmoor-restore-bench.XXXXXX")
server_pid=
stop_server() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2> /dev/null || true
        wait "$server_pid" 2> /dev/null || true
        server_pid=
    fi
}
trap 'stop_server; rm -rf "$work"' EXIT

password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
(umask 077 && printf 'bench:%s\n' "$password" > "$work/users" &&
    printf 'machine 127.0.0.1 login bench password %s\n' "$password" > "$work/netrc")
device=$work/data/bench/Backups/PC

start_server() {
    stop_server
    rm -f "$work/port"
    "$server_bin" --listen 127.0.0.1:0 --data "$work/data" --users-file "$work/users" \
        --tls-dir "$work/tls" --port-file "$work/port" "$@" > "$work/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 300); do [ -s "$work/port" ] && break; sleep 0.1; done
    [ -s "$work/port" ] || { cat "$work/server.log" >&2; exit 1; }
    url=https://127.0.0.1:$(cat "$work/port")
}

# restore_run LABEL FOLDER IN_FLIGHT REMOTE_PATH: one timed vexmoor-restore; sets wall and peak.
restore_run() {
    local label=$1 target=$2 in_flight=$3 remote=$4
    rm -rf "$target"
    printf '%s\n' "$password" | /usr/bin/time -v -o "$work/time.txt" "$restore_bin" \
        --storage-url "$url" --ca-file "$work/tls/ca.pem" --user bench --password-stdin \
        --device-name PC --state "$work/state.sqlite3" --files-in-flight "$in_flight" \
        --to "$target" "$remote" > "$work/restore.log"
    tail -1 "$work/restore.log" | grep -q '^Restore complete.*failed 0\.$' ||
        { tail -5 "$work/restore.log" >&2; exit 1; }
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {
        n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$work/time.txt")
    peak=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$work/time.txt")
    echo "$label: ${wall} s, peak ${peak} MiB"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "restore_speed: load $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"

if [[ " $parts " == *" large "* ]]; then
    mkdir -p "$device/Big"
    for i in $(seq 1 8); do head -c 134217728 /dev/urandom > "$device/Big/big$i.bin"; done
    if [ "${MANIFEST:-0}" = 1 ]; then
        sqlite3 "$work/state.sqlite3" "CREATE TABLE files (local_path TEXT PRIMARY KEY, source_root TEXT NOT NULL, remote_path TEXT NOT NULL, size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL, sha256 TEXT NOT NULL, uploaded_at TEXT NOT NULL)"
        for i in $(seq 1 8); do
            sum=$(sha256sum "$device/Big/big$i.bin" | cut -c1-64)
            sqlite3 "$work/state.sqlite3" "INSERT INTO files VALUES ('/src/Big/big$i.bin', '/src/Big', 'Backups/PC/Big/big$i.bin', 134217728, 0, '$sum', '')"
        done
    fi
    start_server
    curl_one=(--silent --show-error --fail --cacert "$work/tls/ca.pem" --netrc-file "$work/netrc")
    curl_cmd=(curl "${curl_one[@]}")
    for i in $(seq 1 8); do
        [ "$i" = 1 ] || curl_cmd+=(--next "${curl_one[@]}")
        curl_cmd+=(-o "$work/curl/big$i.bin" "$url/dav/Backups/PC/Big/big$i.bin")
    done
    curl_parallel=(curl "${curl_one[@]}" --parallel --parallel-max 8)
    for i in $(seq 1 8); do
        curl_parallel+=(-o "$work/curl/big$i.bin" "$url/dav/Backups/PC/Big/big$i.bin")
    done
    time_curl() {
        rm -rf "$work/curl"
        mkdir -p "$work/curl"
        /usr/bin/time -f %e -o "$work/curl-time.txt" "$@" > /dev/null 2> "$work/curl.err" ||
            { cat "$work/curl.err" >&2; exit 1; }
        cmp -s "$work/curl/big8.bin" "$device/Big/big8.bin" || { echo "curl fetched other bytes" >&2; exit 1; }
        cat "$work/curl-time.txt"
    }
    ours=() one=() par=() peaks=()
    for r in $(seq 1 "$rounds"); do
        restore_run "large round $r, vexmoor-restore (8 in flight)" "$work/out-large" 8 Big
        cmp -s "$work/out-large/Big/big8.bin" "$device/Big/big8.bin" || { echo "restored other bytes" >&2; exit 1; }
        ours+=("$wall") peaks+=("$peak")
        t=$(time_curl "${curl_cmd[@]}"); one+=("$t"); echo "large round $r, curl one connection: $t s"
        t=$(time_curl "${curl_parallel[@]}"); par+=("$t"); echo "large round $r, curl --parallel 8: $t s"
    done
    m_ours=$(printf '%s\n' "${ours[@]}" | median)
    m_one=$(printf '%s\n' "${one[@]}" | median)
    m_par=$(printf '%s\n' "${par[@]}" | median)
    best=$(printf '%s\n%s\n' "$m_one" "$m_par" | sort -g | head -1)
    printf 'large: vexmoor-restore median %s s, curl median %s s (one connection) / %s s (parallel); ratio to the faster curl %.2fx; peak %s MiB\n' \
        "$m_ours" "$m_one" "$m_par" "$(echo "$m_ours / $best" | bc -l)" "$(printf '%s\n' "${peaks[@]}" | sort -g | tail -1)"
    rm -rf "$device/Big" "$work/out-large" "$work/curl" "$work/state.sqlite3"
fi

make_small() {
    local count=$1
    rm -rf "$device/Small"
    python3 - "$device/Small" "$count" << 'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
random.seed(5)
for i in range(count):
    folder = os.path.join(root, "d%02d" % (i % 50))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.bin" % i), "wb") as f:
        f.write(os.urandom(random.randint(1024, 16 * 1024)))
PY
}

if [[ " $parts " == *" small "* ]]; then
    make_small "$files"
    start_server
    restore_run "small, $files files, 8 in flight" "$work/out-small" 8 Small
    w8=$wall p8=$peak
    restore_run "small, $files files, 1 in flight" "$work/out-small" 1 Small
    w1=$wall p1=$peak
    printf 'small: %d files, 8 in flight %.0f files/s (peak %s MiB), 1 in flight %.0f files/s (peak %s MiB), ratio %.1fx\n' \
        "$files" "$(echo "$files / $w8" | bc -l)" "$p8" "$(echo "$files / $w1" | bc -l)" "$p1" "$(echo "$w1 / $w8" | bc -l)"
fi

if [[ " $parts " == *" slow "* ]]; then
    make_small "$delay_files"
    start_server --answer-delay-ms 20
    restore_run "slow link, $delay_files files, 8 in flight" "$work/out-small" 8 Small
    w8=$wall p8=$peak
    restore_run "slow link, $delay_files files, 1 in flight" "$work/out-small" 1 Small
    w1=$wall p1=$peak
    printf 'slow link (20 ms): %d files, 8 in flight %.1f files/s (peak %s MiB), 1 in flight %.1f files/s (peak %s MiB), ratio %.1fx\n' \
        "$delay_files" "$(echo "$delay_files / $w8" | bc -l)" "$p8" "$(echo "$delay_files / $w1" | bc -l)" "$p1" "$(echo "$w1 / $w8" | bc -l)"
fi
