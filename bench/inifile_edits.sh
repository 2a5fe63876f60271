# inifile set with 1,000 pairs beside a set of one pair, both into a 1 MB profile (each run
# changes the values, so that every run rewrites), inifile dump of a 12.5 MB profile beside a
# get of its last key, and the whole-section edits of a 120 MB profile (rename-section,
# del-section, merge, set) beside cp + sync of it, with their peak memory beside the 64 MB a
# streamed edit stays within.
profile="$WORK/edits.ini"
awk 'BEGIN {
    for (s = 0; s < 20000; s++) {
        printf "[section%d]\n", s
        for (k = 0; k < 10; k++)
            printf "key%d = value %d.%d with some words of filler text after it\n", k, s, k
    }
}' >"$profile"
medium="$WORK/edits-1mb.ini"
head -c 1000000 "$profile" | sed '$d' >"$medium"
cmd="$BUILD/inifile/inifile"

pairsA=()
pairsB=()
for ((i = 0; i < 1000; i++)); do
    pairsA+=("new$i" "first value $i")
    pairsB+=("new$i" "second value $i")
done
run=0
one_pair() {
    run=$((run + 1))
    "$cmd" set -s section800 "$medium" key0 "value $run"
}
thousand_pairs() {
    run=$((run + 1))
    if ((run % 2)); then
        "$cmd" set -s section800 "$medium" "${pairsA[@]}"
    else
        "$cmd" set -s section800 "$medium" "${pairsB[@]}"
    fi
}
sync
theirs=$(REPEAT=7 best_ns one_pair)
ours=$(REPEAT=7 best_ns thousand_pairs)
row "inifile set, 1,000 pairs into 1 MB" "inifile set, one pair" "$ours" "$theirs" 2

theirs=$(REPEAT=7 best_ns "$cmd" get -s section19999 "$profile" key9)
ours=$(REPEAT=7 best_ns "$cmd" dump "$profile")
row "inifile dump, 12.5 MB" "inifile get, last key" "$ours" "$theirs" 2
json=$(REPEAT=5 best_ns "$cmd" dump -f json "$profile")
row "inifile dump -f json, 12.5 MB" "inifile get, last key" "$json" "$theirs" ""
if command -v crudini >/dev/null 2>&1; then
    theirs=$(REPEAT=1 best_ns crudini --get --format=ini "$profile")
    row "inifile dump, 12.5 MB" "crudini --get --format=ini" "$ours" "$theirs" ""
fi
rm -f "$profile" "$medium"

# The whole-section edits, each on a fresh copy of a 120 MB profile in the middle of it.
big="$WORK/edits-120mb.ini"
awk 'BEGIN {
    for (s = 0; s < 200000; s++) {
        printf "[section%d]\r\n", s
        for (k = 0; k < 10; k++)
            printf "key%d = value %d.%d with some words of filler text after it\r\n", k, s, k
    }
}' >"$big"
edited="$WORK/edited.ini"
merged="$WORK/merged.ini"
printf '[section1000]\nkey0 = merged\nnew = 1\n[section150000]\nkey5 = merged\n[added]\nk = v\n' \
    >"$merged"
# The arguments of each edit, into the array edit.
edit_of() {
    case $1 in
    rename-section) edit=(rename-section "$edited" section100000 renamed) ;;
    del-section) edit=(del-section "$edited" section100000) ;;
    merge) edit=(merge "$edited" "$merged") ;;
    set) edit=(set -s section100000 "$edited" key0 changed key9 changed new added) ;;
    esac
}
# Prints the best time in nanoseconds of REPEAT runs of the command, each on a fresh copy of
# the profile, synced before it starts.
fresh_ns() {
    local repeat=${REPEAT:-3} best= i start end took
    for ((i = 0; i < repeat; i++)); do
        cp "$big" "$edited"
        sync
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1 || { echo "benchmark command failed: $*" >&2; return 1; }
        end=$(date +%s%N)
        took=$((end - start))
        if [[ -z $best || $took -lt $best ]]; then best=$took; fi
    done
    echo "$best"
}
copy_ns=$(REPEAT=3 best_ns sh -c "rm -f '$WORK/copied.ini'; cp '$big' '$WORK/copied.ini' && sync")
for name in rename-section del-section merge set; do
    edit_of "$name"
    ours=$(REPEAT=3 fresh_ns "$cmd" "${edit[@]}")
    row "inifile $name, 120 MB" "cp + sync" "$ours" "$copy_ns" 1.2
    if [[ -x /usr/bin/time ]]; then
        cp "$big" "$edited"
        kb=$(/usr/bin/time -f %M "$cmd" "${edit[@]}" 2>&1 >/dev/null)
        row "inifile $name, peak memory, 120 MB" "64 MB" "$kb" 65536 1.0 MB
    fi
done
rm -f "$big" "$edited" "$merged" "$WORK/copied.ini"
