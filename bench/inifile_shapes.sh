# inifile get of the last key beside grep -m1 on profiles of several shapes, at 10 KB, 1 MB, 12
# MB and 120 MB: the plain sections of ten keys, zero-padded section names (which share long
# beginnings, as generated and exported files often have), many sections of one key, one huge
# section, values of 4 KB, CR LF line ends, and four comment lines to each key line. get reads
# the file from its start as grep does and should take no longer; its peak memory, beside
# grep's, should not grow with the file, which the last row of each shape compares.
timer="$BUILD/bench/timer/bench_timer"
cmd="$BUILD/inifile/inifile"
declare -A shape_bytes=([10KB]=10240 [1MB]=1048576 [12MB]=12582912 [120MB]=125829120)

# Writes a profile of about the given bytes: sections of perSection keys named plainly or
# zero-padded, a value of the given filler length, the given comment lines before each key and
# the line end. Prints the last key's section, its key and a text that only its line holds.
shape_profile() {
    local file=$1 bytes=$2 perSection=$3 padded=$4 filler=$5 comments=$6 eol=$7
    awk -v bytes="$bytes" -v per="$perSection" -v padded="$padded" -v filler="$filler" \
        -v comments="$comments" -v eol="$eol" -v file="$file" '
    BEGIN {
        words = ""
        while (length(words) < filler)
            words = words " with some words of filler text"
        words = substr(words, 1, filler)
        for (s = 0; written < bytes; s++) {
            name = padded ? sprintf("section%08d", s) : sprintf("section%d", s)
            line = "[" name "]" eol
            printf "%s", line >file
            written += length(line)
            for (k = 0; k < per && written < bytes; k++) {
                for (c = 0; c < comments; c++) {
                    line = "; what key" k " of " name " holds, note " c eol
                    printf "%s", line >file
                    written += length(line)
                }
                line = "key" k " = value " s "." k " " words eol
                printf "%s", line >file
                written += length(line)
                last = name " key" k " key" k " = value " s "." k " "
            }
        }
        print last
    }'
}

# Peak resident memory in KB of a command, its output dropped.
peak_kb() {
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}

# shape: keys a section, padded, filler, comments, line end
declare -A shapes=(
    ["plain"]="10 0 40 0 lf"
    ["padded names"]="10 1 40 0 lf"
    ["one-key sections"]="1 0 40 0 lf"
    ["one huge section"]="1000000000 0 40 0 lf"
    ["4 KB values"]="10 0 4096 0 lf"
    ["CR LF"]="10 0 40 0 crlf"
    ["80% comments"]="10 0 40 4 lf"
)
order=("plain" "padded names" "one-key sections" "one huge section" "4 KB values" "CR LF"
    "80% comments")
for shape in "${order[@]}"; do
    read -r perSection padded filler comments eol <<<"${shapes[$shape]}"
    ending=$'\n'
    [[ $eol == crlf ]] && ending=$'\r\n'
    smallest=
    for size in 10KB 1MB 12MB 120MB; do
        file="$WORK/shape.ini"
        read -r name key text < <(shape_profile "$file" "${shape_bytes[$size]}" "$perSection" \
            "$padded" "$filler" "$comments" "$ending")
        read -r ours theirs < <(REPEAT=7 best_pair \
            "'$timer' 3 '$cmd' get -s $name '$file' $key" \
            "'$timer' 3 grep -m1 -F '$text' '$file'")
        row "inifile get, last key, $size, $shape" "grep -m1" "$ours" "$theirs" 1.0
        ours_kb=$(peak_kb "$cmd" get -s "$name" "$file" "$key")
        theirs_kb=$(peak_kb grep -m1 -F "$text" "$file")
        row "inifile get, peak memory, $size, $shape" "grep -m1" "$ours_kb" "$theirs_kb" "" MB
        [[ -z $smallest ]] && smallest=$ours_kb
        rm -f "$file"
    done
    row "inifile get, peak memory, 120MB / 10KB, $shape" "itself at 10 KB" "$ours_kb" \
        "$smallest" 1.5 MB
done
