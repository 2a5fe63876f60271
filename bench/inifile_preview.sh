# What --dry-run, --diff and --backup add to an inifile set in the middle of a 120 MB profile
# (each run changes the value, so that every run rewrites): the time beside a plain set, and
# the peak memory of a set with its diff beside a plain set's.
profile="$WORK/preview.ini"
awk 'BEGIN {
    for (s = 0; s < 200000; s++) {
        printf "[section%d]\r\n", s
        for (k = 0; k < 10; k++)
            printf "key%d = value %d.%d with some words of filler text after it\r\n", k, s, k
    }
}' >"$profile"
sync
cmd="$BUILD/inifile/inifile"
count=0
# A set of a fresh value, with the options given.
set_with() { count=$((count + 1)); "$cmd" set "$@" -s section100000 "$profile" key5 "v$count"; }

plain=$(REPEAT=5 best_ns set_with)
for option in --dry-run --diff --backup; do
    ours=$(REPEAT=5 best_ns set_with "$option")
    row "inifile set $option, 120MB" "plain set" "$ours" "$plain" 1.3
done
ours_kb=$(/usr/bin/time -f %M "$cmd" set --diff -s section100000 "$profile" key5 last 2>&1 >/dev/null | tail -1)
theirs_kb=$(/usr/bin/time -f %M "$cmd" set -s section100000 "$profile" key5 again 2>&1 >/dev/null | tail -1)
row "inifile set --diff, peak memory, 120MB" "plain set" "$ours_kb" "$theirs_kb" 1.2 MB
rm -f "$profile" "$profile~"
