# What each libFuzzer target of fuzz/ is run with, for ./test's bounded stage and for
# tools/fuzz-long: its seeds, its options (the dictionary, the longest input) and the number of
# new inputs ./test runs it for. Sourced by both with `root` (the source tree) and `build` (the
# fuzz build tree) set, and `data` (the show's data files) when not $build/data.

data="${data:-$build/data}"

# The targets built, one name a line.
fuzz_targets() {
    for source in "$root"/fuzz/*.cpp; do
        name="$(basename "$source" .cpp)"
        [ -x "$build/bin/$name" ] && echo "$name"
    done
    return 0
}

# The seed folder of target $1, made on first use: the module writers' songs for the module
# targets, small archives for the archive reader, the show's pictures for the picture decoder,
# its scene file for the scene loader.
fuzz_seeds() {
    case "$1" in
    fuzz_load_*|module_load_fuzz)
        seeds="$build/seeds/modules"
        if [ ! -d "$seeds" ]; then
            mkdir -p "$seeds"
            "$build/bin/make_xm_seeds" "$seeds" >/dev/null
            "$build/bin/make_format_seeds" "$seeds" >/dev/null
        fi ;;
    fuzz_archive_*)
        seeds="$build/seeds/archives"
        [ -d "$seeds" ] || make_archive_seeds "$seeds" ;;
    gif_decoder_fuzz)
        seeds="$build/seeds/pictures"
        [ -d "$seeds" ] || { mkdir -p "$seeds"; cp "$data"/intro01.d01 "$data"/intro02.d02 "$data"/intro03.d03 "$seeds"; } ;;
    *)
        seeds="$build/seeds/scene_data"
        [ -d "$seeds" ] || { mkdir -p "$seeds"; cp "$data"/skv.d04 "$seeds"; } ;;
    esac
    echo "$seeds"
}

# Small archives of a piece of the show's song, in each kind the system's tools (and Python's
# zipfile) write; a kind whose tool is missing is left out.
make_archive_seeds() {
    mkdir -p "$1"
    piece="$1/song.xm"
    head -c 3000 "$data/TRV.XM" >"$piece"
    gzip -c "$piece" >"$1/song.xm.gz" 2>/dev/null || rm -f "$1/song.xm.gz"
    xz -c "$piece" >"$1/song.xm.xz" 2>/dev/null || rm -f "$1/song.xm.xz"
    bzip2 -c "$piece" >"$1/song.xm.bz2" 2>/dev/null || rm -f "$1/song.xm.bz2"
    tar -C "$1" -czf "$1/songs.tar.gz" song.xm 2>/dev/null || rm -f "$1/songs.tar.gz"
    (cd "$1" && python3 -m zipfile -c songs.zip song.xm) 2>/dev/null || rm -f "$1/songs.zip"
    rm -f "$piece"
}

# New inputs per target in ./test: a few seconds each, whatever the machine. The playing
# target plays every input for ten seconds of virtual time; the load-only ones only load.
fuzz_runs() {
    case "$1" in
    module_load_fuzz) echo 1500 ;;
    fuzz_load_*) echo 30000 ;;
    gif_decoder_fuzz) echo 20000 ;;
    fuzz_archive_*) echo 10000 ;;
    *) echo 1500 ;;
    esac
}

# The bytes of the longest file in the folders given.
longest_file() {
    find "$@" -maxdepth 1 -type f -printf '%s\n' 2>/dev/null | sort -n | tail -1
}

# The options of target $1 with its seed folder $2: its dictionary, and inputs as long as the
# longest seed, so that no seed is cut, or as the target's own least (100000 bytes for a
# module, one read chunk and more for a picture). The seeds alone set it: inputs the fuzzer
# kept would let the limit grow with every run, and each input take longer.
fuzz_options() {
    name="$1"
    shift
    case "$name" in
    fuzz_load_*|module_load_fuzz) least=100000; dict="-dict=$root/fuzz/module_load_fuzz.dict" ;;
    fuzz_archive_*) least=8192; dict="" ;;
    *) least=70000; dict="" ;;
    esac
    longest="$(longest_file "$@")"
    [ -n "$longest" ] && [ "$longest" -gt "$least" ] && least="$longest"
    echo $dict -max_len="$least"
}

# The inputs kept in the folders given: libFuzzer runs each once before its new ones.
kept_inputs() {
    find "$@" -maxdepth 1 -type f 2>/dev/null | wc -l
}
