#!/usr/bin/env bash
# Benchmarks of the backup engine against floors (stat walk, openssl + curl) and peers (restic,
# rclone), on generated data, in one run. Prints a Markdown report and keeps it in
# bench/results/latest.md.
#   BENCH_WORK=/path   where data, server storage and peer repositories go (default bench/data)
#   BENCH_SMALL=N      number of small files (default 100000)
set -euo pipefail
. "$(dirname "$0")/lib/curl_upload.sh"
cd "$(dirname "$0")/.."
repo=$(pwd)

scripts/install-deps --no-windows --bench
cmake --preset default >/dev/null
cmake --build --preset default --target vexmoor-backup vexmoor-storage-server >/dev/null

work=${BENCH_WORK:-$repo/bench/data}
small_count=${BENCH_SMALL:-100000}
mkdir -p "$work" "$repo/bench/results"
bin=$repo/build/default
backup=$bin/src/cli/vexmoor-backup
server_bin=$bin/tools/storage_server/vexmoor-storage-server

if [ ! -f "$work/data/.complete-$small_count" ]; then
    rm -rf "$work/data"
    echo "generating data in $work/data ..." >&2
    python3 bench/generate_data.py "$work/data" --small-files "$small_count"
    touch "$work/data/.complete-$small_count"
fi
small=$work/data/small
large=$work/data/large

# Fresh server storage, peer repositories and manifests for every run.
rm -f "$work/server.port"
rm -rf "$work/server" "$work/state" "$work/restic" "$work/rclone-local" "$work/rclone-dav" "$work/tls"
mkdir -p "$work/server" "$work/state" "$work/rclone-local" "$work/rclone-dav"
password=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
umask 077
printf 'bench:%s\n' "$password" > "$work/users"
umask 022

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

"$server_bin" --listen 127.0.0.1:0 --data "$work/server" --users-file "$work/users" \
    --tls-dir "$work/tls" --port-file "$work/server.port" > "$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/server.port" ] && break; sleep 0.1; done
port=$(cat "$work/server.port")
url=https://127.0.0.1:$port
ca=$work/tls/ca.pem

dav_port=$((port + 1))
rclone serve webdav "$work/rclone-dav" --addr "127.0.0.1:$dav_port" > "$work/rclone-serve.log" 2>&1 &
pids+=($!)
sleep 1

results=$work/results.tsv
: > "$results"
# measure LABEL COMMAND...: wall seconds and peak resident memory (KiB) of one command.
measure() {
    local label=$1; shift
    /usr/bin/time -f '%e %M' -o "$work/time.out" "$@" > "$work/last.log" 2>&1 || {
        echo "FAILED: $label" >&2; tail -20 "$work/last.log" >&2; exit 1; }
    read -r seconds kib < "$work/time.out"
    printf '%s\t%s\t%s\n' "$label" "$seconds" "$kib" | tee -a "$results" >&2
}
vexmoor() {  # vexmoor DEVICE STATE SOURCE
    printf '%s\n' "$password" | "$backup" --storage-url "$url" --ca-file "$ca" --user bench \
        --password-stdin --device-name "$1" --state "$2" "$3"
}
export -f vexmoor
export backup url ca password

sync
# (a) and (c): small files, first and second run.
measure "find stat walk (small)" find "$small" -printf '%s %T@\n'
measure "vexmoor first run (small)" bash -c 'vexmoor small "$0" "$1"' "$work/state/small.sqlite3" "$small"
measure "vexmoor second run (small)" bash -c 'vexmoor small "$0" "$1"' "$work/state/small.sqlite3" "$small"
export RESTIC_PASSWORD=$password
restic init --repo "$work/restic" >/dev/null 2>&1
measure "restic first run (small)" restic --repo "$work/restic" backup --quiet "$small"
measure "restic second run (small)" restic --repo "$work/restic" backup --quiet "$small"
measure "rclone copy first run, local (small)" rclone copy "$small" "$work/rclone-local"
measure "rclone copy second run, local (small)" rclone copy "$small" "$work/rclone-local"
# rclone's WebDAV first run goes at a few dozen files per second here, so it takes the first
# tenth of the tree (dir0000-dir0099); compare files per second.
dav_subset=(--include '/dir00[0-9][0-9]/**')
measure "rclone copy first run, webdav (small, first 10%)" rclone copy "$small" :webdav: --webdav-url "http://127.0.0.1:$dav_port" "${dav_subset[@]}"
measure "rclone copy second run, webdav (small, first 10%)" rclone copy "$small" :webdav: --webdav-url "http://127.0.0.1:$dav_port" "${dav_subset[@]}"

# (b): large files, first run, against hashing plus uploading the same bytes with curl.
sync
measure "vexmoor first run (large)" bash -c 'vexmoor large "$0" "$1"' "$work/state/large.sqlite3" "$large"
curl_upload_command "$url" "$ca" "$password" "$large" "$work"
measure "openssl dgst -sha256 (large)" openssl dgst -sha256 "$large"/*.bin
measure "curl upload over HTTPS (large)" "${upload_cmd[@]}"

{
    echo "| what | seconds | peak memory (MiB) |"
    echo "|---|---:|---:|"
    while IFS=$'\t' read -r label seconds kib; do
        printf '| %s | %s | %.1f |\n' "$label" "$seconds" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')"
    done < "$results"
} | tee "$repo/bench/results/latest.md"
