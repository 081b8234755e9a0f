#!/usr/bin/env bash
# The engine's speed, each figure next to its reference in the same run: a no-change run against a
# `find` stat walk, first runs of small files on loopback and over a slow link (the reference
# server answering 20 ms late) with one and with eight files in flight, and a first run of large
# files against `openssl dgst -sha256` followed by `curl -T` of the same bytes. Peak memory comes
# from /usr/bin/time. Prints one tab-separated line per measurement.
#   BENCH_WORK=/path     data, server storage and manifests (default bench/data)
#   BENCH_SMALL=N        small files of the loopback runs (default 100000)
#   BENCH_SLOW_SMALL=N   small files of the slow-link runs (default 10000)
#   BENCH_SLOW_ONE=N     of those, how many the one-at-a-time run takes (default 1000; at 20 ms a
#                        round trip it manages about 12 files a second)
set -euo pipefail
. "$(dirname "$0")/lib/curl_upload.sh"
cd "$(dirname "$0")/.."
repo=$(pwd)
cmake --preset default >/dev/null
cmake --build --preset default --target vexmoor-backup vexmoor-storage-server >/dev/null

work=${BENCH_WORK:-$repo/bench/data}
small_count=${BENCH_SMALL:-100000}
slow_count=${BENCH_SLOW_SMALL:-10000}
slow_one=${BENCH_SLOW_ONE:-1000}
backup=$repo/build/default/src/cli/vexmoor-backup
server_bin=$repo/build/default/tools/storage_server/vexmoor-storage-server
mkdir -p "$work"
[ -f "$work/data/.complete-$small_count" ] || {
    rm -rf "$work/data"
    python3 bench/generate_data.py "$work/data" --small-files "$small_count"
    touch "$work/data/.complete-$small_count"
}
[ -f "$work/slow/.complete-$slow_count" ] || {
    rm -rf "$work/slow"
    python3 bench/generate_data.py "$work/slow" --small-files "$slow_count" --large-files 0
    touch "$work/slow/.complete-$slow_count"
}
# The one-at-a-time slow-link run takes the first slow_one files of the same tree.
rm -rf "$work/slow-one" && mkdir -p "$work/slow-one"
find "$work/slow/small" -type f | sort > "$work/slow-files.txt"
head -n "$slow_one" "$work/slow-files.txt" | while read -r file; do
    mkdir -p "$work/slow-one/$(basename "$(dirname "$file")")"
    ln "$file" "$work/slow-one/$(basename "$(dirname "$file")")/"
done

password=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
umask 077
printf 'bench:%s\n' "$password" > "$work/users"
umask 022
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT
start_server() {  # start_server NAME [SERVER OPTIONS...]: sets url_NAME
    local name=$1; shift
    rm -rf "$work/server-$name" "$work/$name.port"; mkdir -p "$work/server-$name"
    "$server_bin" --listen 127.0.0.1:0 --data "$work/server-$name" --users-file "$work/users" \
        --tls-dir "$work/tls" --port-file "$work/$name.port" "$@" > "$work/server-$name.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/$name.port" ] && break; sleep 0.1; done
    printf -v "url_$name" 'https://127.0.0.1:%s' "$(cat "$work/$name.port")"
}
start_server fast
start_server slow --answer-delay-ms 20
ca=$work/tls/ca.pem
rm -rf "$work/state" && mkdir -p "$work/state"

measure() {  # measure LABEL COMMAND...: seconds and peak KiB, tab-separated
    local label=$1; shift
    /usr/bin/time -f '%e %M' -o "$work/time.out" "$@" > "$work/last.log" 2>&1 || {
        echo "FAILED: $label" >&2; tail -5 "$work/last.log" >&2; exit 1; }
    read -r seconds kib < "$work/time.out"
    printf '%s\t%s s\t%.1f MiB\t%s\n' "$label" "$seconds" "$(awk -v k="$kib" 'BEGIN{print k/1024}')" \
        "$(tail -1 "$work/last.log")"
}
vexmoor() {  # vexmoor URL DEVICE STATE IN_FLIGHT SOURCE
    printf '%s\n' "$password" | "$backup" --storage-url "$1" --ca-file "$ca" --user bench \
        --password-stdin --device-name "$2" --state "$3" --files-in-flight "$4" "$5"
}
export -f vexmoor
export backup ca password
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

small=$work/data/small
measure "first run, $small_count small files, 8 in flight" \
    bash -c 'vexmoor "$0" small "$1" 8 "$2"' "$url_fast" "$work/state/small.sqlite3" "$small"
measure "find stat walk" find "$small" -printf '%s %T@\n'
for round in 1 2 3; do
    measure "no-change run $round" \
        bash -c 'vexmoor "$0" small "$1" 8 "$2"' "$url_fast" "$work/state/small.sqlite3" "$small"
    measure "find stat walk $round" find "$small" -printf '%s %T@\n'
done

measure "slow link first run, $slow_one files, 1 in flight" \
    bash -c 'vexmoor "$0" one "$1" 1 "$2"' "$url_slow" "$work/state/slow-one.sqlite3" "$work/slow-one"
measure "slow link first run, $slow_count files, 8 in flight" \
    bash -c 'vexmoor "$0" eight "$1" 8 "$2"' "$url_slow" "$work/state/slow-eight.sqlite3" "$work/slow/small"

large=$work/data/large
sync
measure "first run, large files, 8 in flight" \
    bash -c 'vexmoor "$0" large "$1" 8 "$2"' "$url_fast" "$work/state/large.sqlite3" "$large"
curl_upload_command "$url_fast" "$ca" "$password" "$large" "$work"
measure "openssl dgst -sha256 (large)" openssl dgst -sha256 "$large"/*.bin
measure "curl -T upload (large)" "${upload_cmd[@]}"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
