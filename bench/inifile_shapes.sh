# inifile get of the last key beside grep -m1 on profiles of several shapes, at 12 and 120 MB:
# plain section names and zero-padded ones (which share long beginnings, as generated and
# exported files often have), blank lines between sections, a comment above each key, LF and
# CR LF line ends. get reads the file from its start as grep does and should take no longer.
timer="$BUILD/bench/timer/bench_timer"
cmd="$BUILD/inifile/inifile"
declare -A shape_sections=([12MB]=20000 [120MB]=200000)

# Writes a profile of n sections of 10 keys: the name's form, what goes between sections and
# before each key, and the line end.
shape_profile() {
    local file=$1 n=$2 padded=$3 blank=$4 comments=$5 eol=$6
    awk -v n="$n" -v padded="$padded" -v blank="$blank" -v comments="$comments" -v eol="$eol" '
    BEGIN {
        for (s = 0; s < n; s++) {
            name = padded ? sprintf("section%08d", s) : sprintf("section%d", s)
            if (blank && s > 0)
                printf "%s", eol
            printf "[%s]%s", name, eol
            for (k = 0; k < 10; k++) {
                if (comments)
                    printf "; what key%d of %s holds%s", k, name, eol
                printf "key%d = value %d.%d with some words of filler text after it%s", k, s, k, eol
            }
        }
    }' >"$file"
}

# shape: padded blank comments eol
declare -A shapes=(
    ["plain, LF"]="0 0 0 lf"
    ["plain, CR LF"]="0 0 0 crlf"
    ["padded, LF"]="1 0 0 lf"
    ["padded, CR LF"]="1 0 0 crlf"
    ["padded, blank lines"]="1 1 0 lf"
    ["plain, comments"]="0 0 1 lf"
)
for size in 12MB 120MB; do
    n=${shape_sections[$size]}
    for shape in "plain, LF" "plain, CR LF" "padded, LF" "padded, CR LF" "padded, blank lines" \
        "plain, comments"; do
        read -r padded blank comments eol <<<"${shapes[$shape]}"
        ending=$'\n'
        [[ $eol == crlf ]] && ending=$'\r\n'
        file="$WORK/shape.ini"
        shape_profile "$file" "$n" "$padded" "$blank" "$comments" "$ending"
        last=$((n - 1))
        name=$( ((padded)) && printf 'section%08d' "$last" || printf 'section%d' "$last")
        read -r ours theirs < <(REPEAT=7 best_pair \
            "'$timer' 3 '$cmd' get -s $name '$file' key9" \
            "'$timer' 3 grep -m1 -F 'key9 = value $last.9 ' '$file'")
        row "inifile get, last key, $size, $shape" "grep -m1" "$ours" "$theirs" 1.0
        rm -f "$file"
    done
done
