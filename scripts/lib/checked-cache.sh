# Shared by the scripts that build into ${VEXMOOR_CACHE_DIR:-~/.cache/vexmoor}: a cache folder is
# sound only when the list of its files with their SHA-256, written last, exists and still matches,
# and every file a user of the cache needs is there. Sourced, not run.

# checked_cache_is_sound PREFIX REQUIRED_FILE...
checked_cache_is_sound() {
    local prefix=$1
    shift
    [ -f "$prefix/.vexmoor-files.sha256" ] || return 1
    local f
    for f in "$@"; do
        [ -f "$prefix/$f" ] || return 1
    done
    (cd "$prefix" && sha256sum --quiet --strict -c .vexmoor-files.sha256 > /dev/null 2>&1)
}

# checked_cache_seal PREFIX: writes the checksum list, the mark of a finished cache.
checked_cache_seal() {
    local prefix=$1
    (cd "$prefix" && find . -type f ! -name '.vexmoor-files.sha256*' -print0 | sort -z |
        xargs -0 sha256sum > .vexmoor-files.sha256.new &&
        mv .vexmoor-files.sha256.new .vexmoor-files.sha256)
}

# The MinGW compiler's identity, part of every cache key: its version and its Debian packages'.
mingw_compiler_id() {
    local cxx=$1
    echo "$($cxx -dumpfullversion) $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev 2>/dev/null | tr '\n' ' ')"
}
