#!/usr/bin/env bash
# vexmoor-restore.exe under Wine against the reference storage server on this machine, after a
# backup by vexmoor-backup.exe: names in several scripts, a path longer than 260 characters, and a
# target file another program holds open while a restore would replace it.
#   restore_end_to_end.sh BACKUP_EXE RESTORE_EXE HELPER_EXE STORAGE_SERVER WINE
# The Wine prefix comes from the environment (WINEPREFIX ...), as for the other Windows tests.
set -euo pipefail
backup_exe=$1 restore_exe=$2 helper_exe=$3 server=$4 wine=$5

# shellcheck source=end_to_end_setup.sh
source "$(dirname "$0")/end_to_end_setup.sh"
write_source_files
state=$work/state/backup_state.sqlite3
mkdir -p "$work/state"
common=(--storage-url "https://127.0.0.1:$port" --ca-file "$(windows_path "$work/tls/ca.pem")"
    --user alice --password-stdin --device-name "Test PC" --state "$(windows_path "$state")")

run() {
    local exe=$1 status=0
    shift
    printf 'correct horse\n' | "$wine" "$exe" "${common[@]}" "$@" > "$work/out.crlf" \
        2> "$work/err" || status=$?
    tr -d '\r' < "$work/out.crlf" > "$work/out"
    cat "$work/out"
    return "$status"
}

status=0
run "$backup_exe" "$(windows_path "$source_dir")" || status=$?
[ "$status" = 0 ] || fail "the backup ended with status $status: $(cat "$work/err")"

# ---- into a new folder, every name back as it was ----------------------------------------------
target=$work/restored
status=0
run "$restore_exe" --to "$(windows_path "$target")" || status=$?
[ "$status" = 0 ] || fail "the restore ended with status $status: $(cat "$work/err")"
grep -qxF 'Restore complete. Restored 5; skipped 0; failed 0.' "$work/out" ||
    fail "restore summary: $(tail -1 "$work/out")"
for name in "${!files[@]}"; do
    restored_file="$target/Документы/$name"
    if [ ! -f "$restored_file" ]; then
        fail "not restored under its own name: $name"
    elif [ "$(cat "$restored_file")" != "${files[$name]}" ]; then
        fail "restored with other content: $name"
    fi
done
long_windows_path=$(windows_path "$target/Документы/$deep_part/$deep_part/$deep_part/$deep_part/$deep_part/deep file.txt")
[ "${#long_windows_path}" -gt 260 ] || fail "the deep path is only ${#long_windows_path} characters long"
grep -qF "RESTORED: Backups/Test PC/Документы/$deep_part/" "$work/out" ||
    fail "no RESTORED line for the deep file"
leftover=$(find "$target" -name '*.vexmoor-restore-part' | wc -l)
[ "$leftover" = 0 ] || fail "$leftover part files left in the target"

# ---- back in place over a file another program holds open ---------------------------------------
printf 'changed' > "$source_dir/résumé.txt"
printf 'changed too' > "$source_dir/日本語.txt"
hold_file_open "$source_dir/résumé.txt"
status=0
run "$restore_exe" --original --overwrite || status=$?
[ "$status" = 1 ] || fail "a restore over a held file ended with status $status, not 1"
grep -qF "ERROR Backups/Test PC/Документы/résumé.txt: " "$work/out" ||
    fail "the held file has no ERROR line"
grep -qxF 'Restore complete. Restored 1; skipped 3; failed 1.' "$work/out" ||
    fail "summary with a held file: $(tail -1 "$work/out")"
[ "$(cat "$source_dir/日本語.txt")" = "にほんご" ] || fail "the free file was not replaced"
touch "$work/release"
wait "$helper_pid" || true
status=0
run "$restore_exe" --original --overwrite || status=$?
[ "$status" = 0 ] || fail "the restore after the file was let go ended with status $status"
[ "$(cat "$source_dir/résumé.txt")" = "curriculum vitae" ] || fail "the let-go file was not replaced"
leftover=$(find "$source_dir" -name '*.vexmoor-restore-part' | wc -l)
[ "$leftover" = 0 ] || fail "$leftover part files left beside the sources"

finish_checks "end-to-end restore under Wine: all checks passed"
