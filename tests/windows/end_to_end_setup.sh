# shellcheck shell=bash
# What the command-line end-to-end scripts share: the Wine session with the storage server, the
# source folder of names in several scripts and a path longer than 260 characters, a helper that
# holds a file open, and the closing report. Sourced once $server, $wine and $helper_exe are set.
# shellcheck disable=SC2154,SC2034 # server, wine and helper_exe come from the sourcing script,
# which also reads helper_pid.

if [ ! -x "$server" ]; then
    echo "the Linux storage server is not built: $server (build the default preset first)" >&2
    exit 1
fi

# shellcheck source=wine_session.sh
source "$(dirname "$0")/wine_session.sh"
# The helper holding a file lets go when the release file appears.
on_session_end() {
    touch "$work/release" 2>/dev/null || true
    sleep 0.3
}

start_storage_server "$server"

source_dir=$work/src/Документы
deep_part=Ein-recht-langer-Ordnername-damit-der-Pfad-zu-lang-wird
declare -A files=(
    ["résumé.txt"]="curriculum vitae"
    ["日本語.txt"]="にほんご"
    ["a name with blanks.txt"]="blank spaces"
    ["Ελληνικά/σημειώσεις.md"]="# σημειώσεις"
    ["$deep_part/$deep_part/$deep_part/$deep_part/$deep_part/deep file.txt"]="far down"
)

# Writes every entry of `files` below the source folder.
write_source_files() {
    local name
    for name in "${!files[@]}"; do
        mkdir -p "$(dirname "$source_dir/$name")"
        printf '%s' "${files[$name]}" > "$source_dir/$name"
    done
}

# Another program holds FILE open with sharing denied until $work/release appears; returns once
# it does, with the helper's process in helper_pid.
hold_file_open() {
    "$wine" "$helper_exe" --child-hold-locked "$(windows_path "$1")" \
        "$(windows_path "$work/locked")" "$(windows_path "$work/release")" &
    helper_pid=$!
    for _ in $(seq 1 600); do
        [ -e "$work/locked" ] && break
        sleep 0.1
    done
    [ -e "$work/locked" ] || { echo "the helper did not lock the file" >&2; exit 1; }
}

# Ends the script: the last run's output and status 1 after any failed check, else PASSED_TEXT.
finish_checks() {
    if [ "$failures" -ne 0 ]; then
        echo "--- last run's output" >&2
        cat "$work/out" "$work/err" >&2
        exit 1
    fi
    echo "$1"
}
