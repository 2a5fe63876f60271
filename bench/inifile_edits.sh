# inifile set with 1,000 pairs beside a set of one pair, both into a 1 MB profile (each run
# changes the values, so that every run rewrites), and inifile dump of a 12.5 MB profile
# beside a get of its last key.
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
