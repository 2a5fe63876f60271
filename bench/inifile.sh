# inifile get and set on a 12.5 MB profile (20,000 sections of 10 keys), for the last key of
# the last section, beside grep -m1 finding that line and cp + sync copying the file; Python's
# configparser and crudini are timed beside them too where they are installed.
profile="$WORK/profile.ini"
awk 'BEGIN {
    for (s = 0; s < 20000; s++) {
        printf "[section%d]\r\n", s
        for (k = 0; k < 10; k++)
            printf "key%d = value %d.%d with some words of filler text after it\r\n", k, s, k
    }
}' >"$profile"
small="$WORK/small.ini"
head -c 125000 "$profile" >"$small"
cmd="$BUILD/inifile/inifile"
sync

ours=$(REPEAT=7 best_ns "$cmd" get -s section19999 "$profile" key9)
theirs=$(REPEAT=7 best_ns grep -m1 -F 'key9 = value 19999.9 ' "$profile")
row "inifile get, last key of 12.5 MB" "grep -m1" "$ours" "$theirs" 1.5

ours=$(REPEAT=5 best_ns "$cmd" set -s section19999 "$profile" key9 changed)
theirs=$(REPEAT=5 best_ns sh -c "cp '$profile' '$WORK/copy.ini' && sync '$WORK/copy.ini'")
row "inifile set, last key of 12.5 MB" "cp + sync" "$ours" "$theirs" 2

if command -v python3 >/dev/null 2>&1; then
    get_py="import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.read(sys.argv[1])
print(c['section19999']['key9'])"
    ours=$(REPEAT=3 best_ns "$cmd" get -s section19999 "$profile" key9)
    theirs=$(REPEAT=1 best_ns python3 -c "$get_py" "$profile")
    row "inifile get, last key of 12.5 MB" "python3 configparser" "$ours" "$theirs" ""
fi
if command -v crudini >/dev/null 2>&1; then
    theirs=$(REPEAT=1 best_ns crudini --get "$profile" section19999 key9)
    row "inifile get, last key of 12.5 MB" "crudini --get" "$ours" "$theirs" ""
fi

# Memory: the largest resident size of a get on the large profile and on a small one.
if [[ -x /usr/bin/time ]]; then
    big_kb=$(/usr/bin/time -f %M "$cmd" get -s section19999 "$profile" key9 2>&1 >/dev/null)
    small_kb=$(/usr/bin/time -f %M "$cmd" get -s section0 "$small" key9 2>&1 >/dev/null)
    echo "inifile get: max resident ${big_kb} KB on 12.5 MB, ${small_kb} KB on 125 KB" >&2
fi
rm -f "$profile" "$small" "$WORK/copy.ini" "$WORK/profile.tmp"
