#!/usr/bin/env bash
# Demo. With a display: builds the window (vexmoor-drive) for a storage server on this machine,
# starts that server with a demo account, prints the account and opens the window. Without a
# display (or with VEXMOOR_DEMO=cli): builds vexmoor-backup, vexmoor-restore and the server, backs
# up a small demo folder over HTTPS, shows where the files landed, backs it up again to show that
# unchanged files are passed over, then restores it into a new folder and compares the two.
# Everything it makes lives under demo/.
#   VEXMOOR_BUILD_DIR=DIR ./run.sh   build in DIR instead of the default folder
#   VEXMOOR_DEMO_PORT=N ./run.sh     the window demo's server port (default 18443)
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps --no-windows

# A small folder tree to back up: a few documents in sub-folders and one binary file.
make_demo_files() {
    local files=$1
    rm -rf "$files"
    mkdir -p "$files/Documents/Letters" "$files/Documents/Budget" "$files/Photos/2024"
    printf 'Dear Ann,\nthe boxes arrive on Monday.\n' >"$files/Documents/Letters/moving.txt"
    printf 'Thanks for the books!\n' >"$files/Documents/Letters/thanks.txt"
    printf 'month,amount\nJanuary,120\nFebruary,95\n' >"$files/Documents/Budget/2024.csv"
    printf '# Trip notes\nLake, then the old mill.\n' >"$files/Photos/2024/notes.md"
    head -c 200000 /dev/urandom >"$files/Photos/2024/lake.raw"
}

# Waits for the server to write its port; ends the script when it does not start.
wait_for_port() {
    local port_file=$1 pid=$2 log=$3
    for _ in $(seq 1 300); do
        [ -s "$port_file" ] && return 0
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "run.sh: the storage server did not start:" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo "run.sh: the storage server did not report its port within 30 s" >&2
    exit 1
}

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${VEXMOOR_DEMO:-}" != cli ]; then
    demo="$PWD/demo/window"
    port=${VEXMOOR_DEMO_PORT:-18443}
    tls="$demo/server/tls"
    mkdir -p "$demo/server/data" "$demo/appdata"
    # The window's build points at this machine's server; the server makes its CA in $tls on
    # first start and keeps it, so the build stays valid from one demo to the next.
    build_dir=${VEXMOOR_BUILD_DIR:-build/demo}
    cmake --preset default -B "$build_dir" -DVEXMOOR_BUILD_TESTS=OFF \
        -DVEXMOOR_STORAGE_URL="https://127.0.0.1:$port" -DVEXMOOR_STORAGE_CA_FILE="$tls/ca.pem"
    cmake --build "$build_dir" --target vexmoor-drive vexmoor-storage-server
    make_demo_files "$demo/files"

    password=$(openssl rand -hex 8)
    users_file="$demo/server/users"
    (umask 077 && printf 'demo:%s\n' "$password" >"$users_file")
    port_file="$demo/server/port"
    rm -f "$port_file"
    "$build_dir/tools/storage_server/vexmoor-storage-server" --listen "127.0.0.1:$port" \
        --data "$demo/server/data" --users-file "$users_file" --tls-dir "$tls" \
        --port-file "$port_file" >"$demo/server/server.log" 2>&1 &
    server_pid=$!
    trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT
    wait_for_port "$port_file" "$server_pid" "$demo/server/server.log"

    echo
    echo "== Storage server on https://127.0.0.1:$port"
    echo "   Sign in with user: demo   password: $password"
    echo "   Back up a folder of $demo/files (Add Folder), then look in $demo/server/data/demo"
    echo "== Opening the window (settings kept in $demo/appdata)"
    APPDATA="$demo/appdata" "$build_dir/src/app/vexmoor-drive"
    exit 0
fi

build_dir=${VEXMOOR_BUILD_DIR:-}
if [ -z "$build_dir" ]; then
    cmake --preset default
    cmake --build --preset default --target vexmoor-backup vexmoor-restore vexmoor-storage-server
    build_dir=build/default
else
    cmake --preset default -B "$build_dir"
    cmake --build "$build_dir" --target vexmoor-backup vexmoor-restore vexmoor-storage-server
fi
backup_bin="$build_dir/src/cli/vexmoor-backup"
restore_bin="$build_dir/src/cli/vexmoor-restore"
server_bin="$build_dir/tools/storage_server/vexmoor-storage-server"

demo="$PWD/demo"
rm -rf "$demo"
mkdir -p "$demo/server/data" "$demo/state"

files="$demo/files"
make_demo_files "$files"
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

wait_for_port "$port_file" "$server_pid" "$demo/server/server.log"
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
echo "== Restore of every source into $demo/restored"
restored="$demo/restored"
restore_log="$demo/restore-run.log"
printf '%s\n' "$password" | "$restore_bin" --storage-url "$url" \
    --ca-file "$demo/server/tls/ca.pem" --user demo --password-stdin \
    --state "$demo/state/backup_state.sqlite3" --to "$restored" | tee "$restore_log"
expected_restore="Restore complete. Restored $file_count; skipped 0; failed 0."
if [ "$(tail -n 1 "$restore_log")" != "$expected_restore" ]; then
    echo "run.sh: the restore did not end as expected" >&2
    exit 1
fi
echo
echo "== Comparing $files with $restored"
diff -r "$files" "$restored"
echo "   The same $file_count files, byte for byte."

echo
echo "Demo finished: $file_count files backed up, then all $file_count passed over as unchanged," \
    "then restored into a new folder and found equal."
