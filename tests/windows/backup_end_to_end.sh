#!/usr/bin/env bash
# vexmoor-backup.exe under Wine against the reference storage server on this machine, over HTTPS
# with the server's own CA: names in several scripts, a name with blanks, a path longer than 260
# characters, a file another program holds locked, and a source on a drive that does not exist.
#   backup_end_to_end.sh BACKUP_EXE HELPER_EXE STORAGE_SERVER WINE
# With VEXMOOR_E2E_BULK_FILES=N it also backs up a tree of N tiny files in three levels of
# folders twice (a smoke test of a whole drive's walk, scan list and manifest pass on Windows).
# The Wine prefix comes from the environment (WINEPREFIX ...), as for the other Windows tests.
set -euo pipefail
backup_exe=$1 helper_exe=$2 server=$3 wine=$4

# shellcheck source=end_to_end_setup.sh
source "$(dirname "$0")/end_to_end_setup.sh"

# ---- the folder to back up -----------------------------------------------------------------------
deep_dir=$source_dir/$deep_part/$deep_part/$deep_part/$deep_part/$deep_part
files["locked.xlsx"]="held by another program"
write_source_files
# A link back up the tree, which the walk must not go round (Wine shows it as a plain folder, so
# it is the walk's check of folders already seen that ends it).
ln -s .. "$source_dir/Ελληνικά/back up"
long_windows_path=$(windows_path "$deep_dir/deep file.txt")
if [ "${#long_windows_path}" -le 260 ]; then
    echo "the deep path is only ${#long_windows_path} characters long" >&2
    exit 1
fi

# Another program holds locked.xlsx open with sharing denied for both runs.
hold_file_open "$source_dir/locked.xlsx"

state=$work/state/backup_state.sqlite3
mkdir -p "$work/state"
run_backup() {
    local status=0
    printf 'correct horse\n' | "$wine" "$backup_exe" --storage-url "https://127.0.0.1:$port" \
        --ca-file "$(windows_path "$work/tls/ca.pem")" --user alice --password-stdin \
        --destination-root Backups --device-name "Test PC" --state "$(windows_path "$state")" \
        "$(windows_path "$source_dir")" 'Q:\Nowhere\Documents' > "$work/out.crlf" 2> "$work/err" ||
        status=$?
    # Written in text mode, as Windows programs write: every line ends in CR LF.
    grep -q $'\r$' "$work/out.crlf" || fail "the output lines do not end in CR LF"
    tr -d '\r' < "$work/out.crlf" > "$work/out"
    cat "$work/out"
    return "$status"
}

# ---- first run -----------------------------------------------------------------------------------
status=0
run_backup || status=$?
[ "$status" = 0 ] || fail "first run ended with status $status: $(cat "$work/err")"
grep -qF "SKIP unreadable: $(windows_path "$source_dir/locked.xlsx"): " "$work/out" ||
    fail "the locked file has no per-file error"
grep -qF 'Missing source skipped: Q:\Nowhere\Documents' "$work/out" ||
    fail "the source on a missing drive was not reported"
grep -qxF 'Backup complete. Uploaded 5; skipped 1; failed 0.' "$work/out" ||
    fail "first run summary: $(tail -1 "$work/out")"

remote_base=$work/data/alice/Backups/Test\ PC/Документы
for name in "${!files[@]}"; do
    [ "$name" = locked.xlsx ] && continue
    if [ ! -f "$remote_base/$name" ]; then
        fail "not on the server under its own name: $name"
    elif [ "$(cat "$remote_base/$name")" != "${files[$name]}" ]; then
        fail "wrong content on the server: $name"
    fi
done
[ ! -e "$remote_base/locked.xlsx" ] || fail "the locked file was uploaded"

# ---- second run: nothing changed ---------------------------------------------------------------
status=0
run_backup || status=$?
[ "$status" = 0 ] || fail "second run ended with status $status: $(cat "$work/err")"
grep -qxF 'Backup complete. Uploaded 0; skipped 6; failed 0.' "$work/out" ||
    fail "second run summary: $(tail -1 "$work/out")"
grep -q '^UPLOADED' "$work/out" && fail "the second run uploaded a file again"

# ---- the manifest's keys are the UTF-8 path texts ----------------------------------------------
sqlite3 "$state" 'SELECT local_path FROM files ORDER BY local_path' > "$work/keys"
for name in "${!files[@]}"; do
    [ "$name" = locked.xlsx ] && continue
    grep -qxF "$(windows_path "$source_dir/$name")" "$work/keys" ||
        fail "no manifest row for $(windows_path "$source_dir/$name")"
done
[ "$(wc -l < "$work/keys")" = 5 ] || fail "the manifest holds $(wc -l < "$work/keys") rows, not 5"

# ---- a tree of many small files, first and no-change run ------------------------------------------
bulk_files=${VEXMOOR_E2E_BULK_FILES:-0}
if [ "$bulk_files" -gt 0 ]; then
    python3 "$(dirname "$0")/../../bench/generate_drive_tree.py" "$work/bulk" "$bulk_files"
    bulk_run() {
        printf 'correct horse\n' | "$wine" "$backup_exe" --storage-url "https://127.0.0.1:$port" \
            --ca-file "$(windows_path "$work/tls/ca.pem")" --user alice --password-stdin \
            --destination-root Backups --device-name "Bulk PC" \
            --state "$(windows_path "$work/state/bulk.sqlite3")" "$(windows_path "$work/bulk")" |
            tr -d '\r' > "$work/bulk.out" || true
    }
    bulk_run
    grep -qxF "Backup complete. Uploaded $bulk_files; skipped 0; failed 0." "$work/bulk.out" ||
        fail "bulk first run: $(tail -1 "$work/bulk.out")"
    bulk_run
    grep -qxF "Backup complete. Uploaded 0; skipped $bulk_files; failed 0." "$work/bulk.out" ||
        fail "bulk no-change run: $(tail -1 "$work/bulk.out")"
    stored=$(find "$work/data/alice/Backups/Bulk PC" -type f | wc -l)
    [ "$stored" = "$bulk_files" ] || fail "the server holds $stored of the $bulk_files bulk files"
    echo "bulk tree: $bulk_files files backed up, then passed over ($(grep -c '^SKIP unchanged' "$work/bulk.out") SKIP lines)"
fi

finish_checks "end-to-end backup under Wine: all checks passed"
