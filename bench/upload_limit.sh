#!/usr/bin/env bash
# The upload speed limit on loopback: vexmoor-backup sends to the reference server over HTTPS
# with --limit-upload 2 and 20 (MB/s, 1 MB = 1048576 bytes as the program counts them), with 1
# and with 8 files in flight, and the server's receive rate is read from the kernel four times a
# second: the bytes_received of every connection to the server's port (ss -ti). The rate is
# taken over the middle of each run (from 10 % to 90 % of the bytes), where sign-in, scan and the
# first hash are behind and nothing is left to drain. One run without a limit shows what the
# line gives. Prints one tab-separated line per run.
#   BENCH_WORK=/path   data and server storage (default: a temp folder, removed after)
#   BENCH_SECONDS=N    seconds each limited run should take (default 12)
#   BENCH_LIMITS="2 20", BENCH_IN_FLIGHT="1 8"   the runs to make; BENCH_ONLY=1 skips the
#                      unlimited run; BENCH_SAMPLES=dir keeps each run's samples there
# Needs ss (iproute2; scripts/install-deps --bench installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
source bench/lib/bench_server.sh
cmake --preset default >/dev/null
cmake --build --preset default --target vexmoor-backup vexmoor-storage-server >/dev/null
backup=$repo/build/default/src/cli/vexmoor-backup
server_bin=$repo/build/default/tools/storage_server/vexmoor-storage-server
seconds=${BENCH_SECONDS:-12}

bench_work vexmoor-limit-bench

bench_server "$server_bin" --data "$work/server" --tls-dir "$work/tls"
url=https://127.0.0.1:$port

# Bytes received so far on the server's open connections (a run's connections are its own).
received() {
    ss -tinH state established "( sport = :$port )" |
        awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^bytes_received:/) { split($i, kv, ":"); sum += kv[2] } }
             END { printf "%d\n", sum }'
}

# run LABEL LIMIT IN_FLIGHT TOTAL_MIB: files of TOTAL_MIB / IN_FLIGHT MiB each, a fresh manifest
run() {
    local label=$1 limit=$2 in_flight=$3 total_mib=$4
    local source=$work/src-$label
    rm -rf "$source" && mkdir -p "$source"
    local each=$(( (total_mib + in_flight - 1) / in_flight ))
    for i in $(seq "$in_flight"); do
        head -c "$((each * 1048576))" /dev/urandom > "$source/f$i.bin"
    done
    local limit_args=()
    [ "$limit" = none ] || limit_args=(--limit-upload "$limit")
    local samples=$work/samples-$label
    : > "$samples"
    local started=$EPOCHREALTIME
    printf '%s\n' "$password" | "$backup" --storage-url "$url" --ca-file "$work/tls/ca.pem" \
        --user bench --password-stdin --device-name "$label" --state "$work/$label.sqlite3" \
        --files-in-flight "$in_flight" "${limit_args[@]}" "$source" > "$work/$label.log" 2>&1 &
    local client=$!
    while kill -0 "$client" 2>/dev/null; do
        printf '%s %s\n' "$EPOCHREALTIME" "$(received)" >> "$samples"
        sleep 0.25
    done
    wait "$client" || { echo "run $label failed:" >&2; tail -5 "$work/$label.log" >&2; exit 1; }
    local ended=$EPOCHREALTIME
    [ -z "${BENCH_SAMPLES:-}" ] || cp "$samples" "$BENCH_SAMPLES/"
    awk -v label="$label" -v limit="$limit" -v in_flight="$in_flight" -v started="$started" \
        -v ended="$ended" -v last="$(tail -1 "$work/$label.log")" '
        # A connection that ends (the sign-in'"'"'s, when the server lets it go idle) takes its count
        # with it: the running highest stands for what was received so far.
        { t[NR] = $1; if ($2 > total) total = $2; b[NR] = total }
        END {
            for (i = 1; i <= NR; i++) {
                if (!lo && b[i] >= 0.1 * total) lo = i
                if (b[i] <= 0.9 * total) hi = i
            }
            rate = (b[hi] - b[lo]) / (t[hi] - t[lo]) / 1048576
            whole = total / (ended - started) / 1048576
            if (limit == "none") {
                printf "%s\tno limit\t%d in flight\tserver received %.1f MB/s (middle), %.1f MB/s (whole run, %.1f s)\t%s\n",
                    label, in_flight, rate, whole, ended - started, last
            } else {
                printf "%s\tlimit %s MB/s\t%d in flight\tserver received %.2f MB/s (middle, %+.1f %%), %.2f MB/s (whole run, %.1f s)\t%s\n",
                    label, limit, in_flight, rate, (rate / limit - 1) * 100, whole, ended - started, last
            }
        }' "$samples"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
[ -n "${BENCH_ONLY:-}" ] || run unlimited-8 none 8 256
for limit in ${BENCH_LIMITS:-2 20}; do
    for in_flight in ${BENCH_IN_FLIGHT:-1 8}; do
        run "limit$limit-$in_flight" "$limit" "$in_flight" $((limit * seconds))
    done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
