# The command's --match beside grep -E -i over the same profile of 200,000 keys (12 MB), for a
# plain pattern and for patterns that make a backtracking or a copying engine run long; the
# matcher's time is linear in each key, whatever the pattern (no goal: grep reads lines, the
# command keys, so the ratio is only a measure of what --match adds).
cmd="$BUILD/inifile/inifile"
timer="$BUILD/bench/timer/bench_timer"
file="$WORK/match.ini"
awk 'BEGIN {
    for (s = 0; s < 20000; s++) {
        printf "[section%d]\r\n", s
        for (k = 0; k < 10; k++)
            printf "key%d = value %d.%d with some words of filler text after it\r\n", k, s, k
    }
}' >"$file"
for pattern in '^key9' '(e|ee)*y9' '((e{0,250}){0,3}|k)y9' '(k*)*y[0-9]'; do
    read -r ours theirs < <(REPEAT=5 best_pair "'$timer' 1 '$cmd' keys --match '$pattern' '$file'" \
        "'$timer' 1 grep -E -i -c '$pattern' '$file'")
    row "inifile keys --match '$pattern', 12MB" "grep -E -i -c" "$ours" "$theirs"
done
