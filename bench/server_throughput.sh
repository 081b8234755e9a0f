#!/usr/bin/env bash
# Upload throughput of vexmoor-storage-server alone: curl sends the 32 MiB chunks of one upload
# over plain HTTP on loopback, one request each, and the script prints each request's speed
# and their mean and median in MB/s (10^6 bytes per second).
#   SERVER_BIN=path   the server binary (default build/default/tools/storage_server/...)
#   CHUNKS=N          number of 32 MiB chunks (default 16, i.e. 512 MiB written)
#   BENCH_WORK=dir    where the chunk file and the server's storage go (default: a temp folder)
set -euo pipefail
cd "$(dirname "$0")/.."

server_bin=${SERVER_BIN:-build/default/tools/storage_server/vexmoor-storage-server}
chunks=${CHUNKS:-16}
chunk_bytes=33554432
if [ ! -x "$server_bin" ]; then
    echo "server_throughput: build vexmoor-storage-server first (or set SERVER_BIN)" >&2
    exit 1
fi

work=$(mktemp -d "${BENCH_WORK:-${TMPDIR:-/tmp}}/vexmoor-server-bench.XXXXXX")
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

head -c "$chunk_bytes" /dev/urandom > "$work/chunk"
password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
(umask 077 && printf 'bench:%s\n' "$password" > "$work/users")

"$server_bin" --plain --listen 127.0.0.1:0 --data "$work/data" --users-file "$work/users" \
    --port-file "$work/port" > "$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "server did not start:" >&2; cat "$work/server.log" >&2; exit 1; }
base=http://127.0.0.1:$(cat "$work/port")

# The password goes through a file, never the command line.
printf '{"username":"bench","password":"%s"}' "$password" > "$work/login.json"
curl -sf -o /dev/null -c "$work/cookies" -H 'Content-Type: application/json' \
    --data-binary @"$work/login.json" "$base/api/login"

total=$((chunks * chunk_bytes))
upload_id="bench-$(date +%s)-$$"
speeds=()
for ((i = 0; i < chunks; i++)); do
    query="path=&scope=home&rel_path=bench.bin&upload_id=$upload_id&offset=$((i * chunk_bytes))"
    query+="&total_size=$total&chunk_index=$i&chunk_count=$chunks"
    read -r code speed < <(curl -s -o /dev/null -w '%{http_code} %{speed_upload}\n' \
        -b "$work/cookies" -H 'Content-Type: application/octet-stream' \
        --data-binary @"$work/chunk" "$base/api/upload_chunk_raw?$query")
    if [ "$code" != 200 ]; then
        echo "chunk $i answered HTTP $code" >&2
        exit 1
    fi
    speeds+=("$speed")
    printf 'chunk %2d: %8.1f MB/s\n' "$i" "$(echo "$speed / 1000000" | bc -l)"
done
[ "$(stat -c %s "$work/data/bench/bench.bin")" = "$total" ] || { echo "stored file has the wrong size" >&2; exit 1; }

printf '%s\n' "${speeds[@]}" | sort -g | awk '
    { v[NR] = $1; sum += $1 }
    END {
        median = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "server upload throughput: mean %.1f MB/s, median %.1f MB/s over %d chunks of 32 MiB\n",
            sum / NR / 1e6, median / 1e6, NR
    }'
