#!/usr/bin/env bash
# Demo: builds vexmoor-backup and the reference storage server, starts the server on loopback,
# backs up a small demo folder over HTTPS, shows where the files landed, and backs it up again to
# show that unchanged files are passed over. Everything it makes lives under demo/.
#   VEXMOOR_BUILD_DIR=DIR ./run.sh   build in DIR instead of the default preset's folder
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps --no-windows

build_dir=${VEXMOOR_BUILD_DIR:-}
if [ -z "$build_dir" ]; then
    cmake --preset default
    cmake --build --preset default --target vexmoor-backup vexmoor-storage-server
    build_dir=build/default
else
    cmake --preset default -B "$build_dir"
    cmake --build "$build_dir" --target vexmoor-backup vexmoor-storage-server
fi
backup_bin="$build_dir/src/cli/vexmoor-backup"
server_bin="$build_dir/tools/storage_server/vexmoor-storage-server"

demo="$PWD/demo"
rm -rf "$demo"
mkdir -p "$demo/server/data" "$demo/state"

# A small folder tree to back up: a few documents in sub-folders and one binary file.
files="$demo/files"
mkdir -p "$files/Documents/Letters" "$files/Documents/Budget" "$files/Photos/2024"
printf 'Dear Ann,\nthe boxes arrive on Monday.\n' >"$files/Documents/Letters/moving.txt"
printf 'Thanks for the books!\n' >"$files/Documents/Letters/thanks.txt"
printf 'month,amount\nJanuary,120\nFebruary,95\n' >"$files/Documents/Budget/2024.csv"
printf '# Trip notes\nLake, then the old mill.\n' >"$files/Photos/2024/notes.md"
head -c 200000 /dev/urandom >"$files/Photos/2024/lake.raw"
file_count=$(find "$files" -type f | wc -l)

# One demo account with a password made for this run only, kept in a file only we can read.
password=$(openssl rand -hex 16)
users_file="$demo/server/users"
(umask 077 && printf 'demo:%s\n' "$password" >"$users_file")

port_file="$demo/server/port"
"$server_bin" --listen 127.0.0.1:0 --data "$demo/server/data" --users-file "$users_file" \
    --tls-dir "$demo/server/tls" --port-file "$port_file" >"$demo/server/server.log" 2>&1 &
server_pid=$!
stop_server() {
    if kill -0 "$server_pid" 2>/dev/null; then
        kill "$server_pid"
        wait "$server_pid" 2>/dev/null || true
    fi
}
trap stop_server EXIT

for _ in $(seq 1 300); do
    [ -s "$port_file" ] && break
    if ! kill -0 "$server_pid" 2>/dev/null; then
        echo "run.sh: the storage server did not start:" >&2
        cat "$demo/server/server.log" >&2
        exit 1
    fi
    sleep 0.1
done
if [ ! -s "$port_file" ]; then
    echo "run.sh: the storage server did not report its port within 30 s" >&2
    exit 1
fi
url="https://127.0.0.1:$(cat "$port_file")"
echo
echo "== Storage server on $url (account demo, password generated for this run)"

backup() {
    printf '%s\n' "$password" | "$backup_bin" --storage-url "$url" \
        --ca-file "$demo/server/tls/ca.pem" --user demo --password-stdin \
        --state "$demo/state/backup_state.sqlite3" \
        "$files/Documents" "$files/Photos"
}

echo
echo "== First backup of $files"
first_log="$demo/first-run.log"
backup | tee "$first_log"

echo
echo "== Files on the storage server ($demo/server/data/demo)"
(cd "$demo/server/data/demo" && find . -type f -printf '%P  (%s bytes)\n' | sort)

echo
echo "== Second backup: nothing changed, so every file is passed over"
second_log="$demo/second-run.log"
backup | tee "$second_log"

expected_first="Backup complete. Uploaded $file_count; skipped 0; failed 0."
expected_second="Backup complete. Uploaded 0; skipped $file_count; failed 0."
if [ "$(tail -n 1 "$first_log")" != "$expected_first" ] ||
    [ "$(tail -n 1 "$second_log")" != "$expected_second" ]; then
    echo "run.sh: the runs did not end as expected" >&2
    exit 1
fi
echo
echo "Demo finished: $file_count files backed up, then all $file_count passed over as unchanged."
