# The reference upload of the large-file benchmarks: curl signs in once, then sends every file
# of a folder to the reference server in 32 MiB pieces, the way the client's chunks go, in one
# curl process with one kept-alive connection. Sourced by the benchmark scripts.
#
#   curl_upload_command URL CA_FILE PASSWORD FOLDER WORK
# signs in as "bench" (cookies in WORK/cookies), splits the files into WORK/pieces and leaves the
# command in the array upload_cmd.
curl_upload_command() {
    local url=$1 ca=$2 password=$3 folder=$4 work=$5
    local curl_args=(--silent --show-error --fail --cacert "$ca" -b "$work/cookies" -o /dev/null)
    curl --silent --fail --cacert "$ca" -c "$work/cookies" -o /dev/null \
        -H 'Content-Type: application/json' \
        --data "{\"username\":\"bench\",\"password\":\"$password\"}" "$url/api/login"
    rm -rf "$work/pieces"
    mkdir -p "$work/pieces"
    upload_cmd=(curl "${curl_args[@]}")
    local first=1 file name size count index piece
    for file in "$folder"/*.bin; do
        name=$(basename "$file")
        size=$(stat -c %s "$file")
        split -b 33554432 -d -a 2 "$file" "$work/pieces/$name."
        count=$(ls "$work/pieces/$name."* | wc -l)
        index=0
        for piece in "$work/pieces/$name."*; do
            [ $first = 1 ] || upload_cmd+=(--next "${curl_args[@]}")
            first=0
            # -T streams the piece from disk (--data-binary would first read all of it into
            # memory); "Expect:" turns off the 100-continue round trip, as our client does.
            upload_cmd+=(-H 'Expect:' -H 'Content-Type: application/octet-stream' -T "$piece" -X POST
                "$url/api/upload_chunk_raw?path=&scope=home&rel_path=curl%2F$name&upload_id=bench-$name&offset=$((index * 33554432))&total_size=$size&chunk_index=$index&chunk_count=$count")
            index=$((index + 1))
        done
    done
}
