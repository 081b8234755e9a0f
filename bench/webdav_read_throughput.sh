#!/usr/bin/env bash
# Read speed of vexmoor-storage-server's WebDAV folder alone, with curl as the client over HTTPS
# on loopback: one large file fetched to disk (and to /dev/null), then many small files fetched
# by one curl process with 1 and with 8 transfers in flight on kept-alive connections.
# Prints each run and the medians.
#   SERVER_BIN=path   the server binary (default build/default/tools/storage_server/...)
#   LARGE_MIB=N       size of the large file in MiB (default 1024)
#   SMALL_FILES=N     number of small files (default 10000), SMALL_BYTES=N their size (4096)
#   RUNS=N            runs of each measurement (default 3)
#   DELAY_MS=N        hold every answer back N ms (--answer-delay-ms; default 0)
#   BENCH_WORK=dir    where the files and the server's storage go (default: a temp folder)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/bench_server.sh

server_bin=${SERVER_BIN:-build/default/tools/storage_server/vexmoor-storage-server}
large_mib=${LARGE_MIB:-1024}
small_files=${SMALL_FILES:-10000}
small_bytes=${SMALL_BYTES:-4096}
runs=${RUNS:-3}
delay_ms=${DELAY_MS:-0}
if [ ! -x "$server_bin" ]; then
    echo "webdav_read_throughput: build vexmoor-storage-server first (or set SERVER_BIN)" >&2
    exit 1
fi

bench_work vexmoor-dav-bench

mkdir -p "$work/data/bench/small"
head -c $((large_mib * 1024 * 1024)) /dev/urandom > "$work/data/bench/large.bin"
python3 - "$work/data/bench/small" "$small_files" "$small_bytes" <<'EOF'
import os, sys
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(count):
    with open(os.path.join(folder, f"f{i:06d}.bin"), "wb") as out:
        out.write(os.urandom(size))
EOF

bench_server "$server_bin" --data "$work/data" --tls-dir "$work/tls" --answer-delay-ms "$delay_ms"
base=https://127.0.0.1:$port/dav

# The credentials go through a config file, never the command line.
(umask 077 && printf 'user = "bench:%s"\ncacert = "%s"\nno-progress-meter\nfail\n' "$password" "$work/tls/ca.pem" > "$work/curl.conf")
: > "$work/small.conf"
for ((i = 0; i < small_files; i++)); do
    printf 'url = "%s/small/f%06d.bin"\noutput = "/dev/null"\n' "$base" "$i" >> "$work/small.conf"
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now() { date +%s.%N; }

for target in disk null; do
    seconds=()
    for ((r = 0; r < runs; r++)); do
        out=/dev/null
        [ "$target" = disk ] && out="$work/fetched.bin"
        start=$(now)
        curl -K "$work/curl.conf" -f -o "$out" "$base/large.bin"
        end=$(now)
        [ "$target" = disk ] && { cmp -s "$out" "$work/data/bench/large.bin" || { echo "fetched file differs" >&2; exit 1; }; rm -f "$out"; }
        s=$(echo "$end - $start" | bc -l)
        seconds+=("$s")
        printf 'large %s MiB to %-4s run %d: %6.2f s  %7.1f MB/s\n' "$large_mib" "$target" "$r" "$s" "$(echo "$large_mib * 1048576 / $s / 1000000" | bc -l)"
    done
    m=$(printf '%s\n' "${seconds[@]}" | median)
    printf 'large %s MiB to %s: median %.2f s, %.1f MB/s\n' "$large_mib" "$target" "$m" "$(echo "$large_mib * 1048576 / $m / 1000000" | bc -l)"
done

for flight in 1 8; do
    rates=()
    for ((r = 0; r < runs; r++)); do
        start=$(now)
        curl -K "$work/curl.conf" --parallel --parallel-max "$flight" -K "$work/small.conf"
        end=$(now)
        rate=$(echo "$small_files / ($end - $start)" | bc -l)
        rates+=("$rate")
        printf 'small files, %d in flight, run %d: %8.0f files/s\n' "$flight" "$r" "$rate"
    done
    printf 'small files (%d x %d B, answers %d ms late), %d in flight: median %.0f files/s\n' \
        "$small_files" "$small_bytes" "$delay_ms" "$flight" "$(printf '%s\n' "${rates[@]}" | median)"
done
