#!/usr/bin/env bash
# Upload throughput of vexmoor-storage-server alone: curl sends the 32 MiB chunks of one upload
# over plain HTTP on loopback, one request each, and the script prints each request's speed
# and their mean and median in MB/s (10^6 bytes per second).
#   SERVER_BIN=path   the server binary (default build/default/tools/storage_server/...)
#   CHUNKS=N          number of 32 MiB chunks (default 16, i.e. 512 MiB written)
#   BENCH_WORK=dir    where the chunk file and the server's storage go (default: a temp folder)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/bench_server.sh

server_bin=${SERVER_BIN:-build/default/tools/storage_server/vexmoor-storage-server}
chunks=${CHUNKS:-16}
chunk_bytes=33554432
if [ ! -x "$server_bin" ]; then
    echo "server_throughput: build vexmoor-storage-server first (or set SERVER_BIN)" >&2
    exit 1
fi

bench_work vexmoor-server-bench

head -c "$chunk_bytes" /dev/urandom > "$work/chunk"
bench_server "$server_bin" --plain --data "$work/data"
base=http://127.0.0.1:$port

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
