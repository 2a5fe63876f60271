# IniFile and the inifile command beside their peers, on generated profiles of 16 to 200,000
# sections of 10 keys (10 KB to 120 MB): one lookup of the last key beside grep -m1 and minIni
# (and Python's configparser and crudini on the smaller profiles), every key loaded one by
# one beside inih parsing once into a hash map and SimpleIni loading the whole file, one write
# beside cp && sync, a run of writes beside the bare durable-write loop, and a Profile's
# commit beside cp && sync.
declare -A sections=([10KB]=16 [1MB]=1600 [12MB]=20000 [120MB]=200000)
sizes=(10KB 1MB 12MB 120MB)
cmd="$BUILD/inifile/inifile"
peers="$BUILD/bench/peers"
timer="$BUILD/bench/timer/bench_timer"

profile_of() { echo "$WORK/profile-$1.ini"; }
for size in "${sizes[@]}"; do
    awk -v n="${sections[$size]}" 'BEGIN {
        for (s = 0; s < n; s++) {
            printf "[section%d]\r\n", s
            for (k = 0; k < 10; k++)
                printf "key%d = value %d.%d with some words of filler text after it\r\n", k, s, k
        }
    }' >"$(profile_of "$size")"
done
sync
bytes() { stat -c %s "$1"; }

# One lookup of the last key of the last section, as a whole process.
for size in "${sizes[@]}"; do
    file=$(profile_of "$size")
    last=$((sections[$size] - 1))
    n=$(bytes "$file")
    ours_get="'$timer' 3 '$cmd' get -s section$last '$file' key9"
    read -r ours theirs < <(REPEAT=7 best_pair "$ours_get" \
        "'$timer' 3 grep -m1 -F 'key9 = value $last.9 ' '$file'")
    row "inifile get, last key, $size" "grep -m1" "$ours" "$theirs" 1.0
    point get inifile_get "$n" "$ours"
    point get grep_-m1 "$n" "$theirs"
    if [[ -x $peers/peer_minini_get ]]; then
        read -r ours theirs < <(REPEAT=7 best_pair "$ours_get" \
            "'$timer' 3 '$peers/peer_minini_get' '$file' section$last key9")
        row "inifile get, last key, $size" "minIni ini_gets" "$ours" "$theirs" 1.0
        point get minIni "$n" "$theirs"
    fi
    if [[ $size == 10KB || $size == 1MB ]]; then
        get_py="import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.read(sys.argv[1])
print(c['section$last']['key9'])"
        theirs=$(REPEAT=3 spawn_ns python3 -c "$get_py" "$file")
        row "inifile get, last key, $size" "python3 configparser" "$ours" "$theirs" ""
        point get python3_configparser "$n" "$theirs"
        if command -v crudini >/dev/null; then
            theirs=$(REPEAT=3 spawn_ns crudini --get "$file" section$last key9)
            row "inifile get, last key, $size" "crudini --get" "$ours" "$theirs" ""
            point get crudini "$n" "$theirs"
        fi
    fi
done

# Memory of one lookup stays flat in the profile's size (from 1 MB on the read buffer is full).
if [[ -x /usr/bin/time ]]; then
    big=$(/usr/bin/time -f %M "$cmd" get -s section199999 "$(profile_of 120MB)" key9 2>&1 >/dev/null)
    small=$(/usr/bin/time -f %M "$cmd" get -s section1599 "$(profile_of 1MB)" key9 2>&1 >/dev/null)
    row "inifile get, peak memory, 120MB" "itself on 1MB" "$big" "$small" 1.1 MB
fi

# Every key of the profile read one by one through one object, in process.
for size in 10KB 1MB 12MB; do
    file=$(profile_of "$size")
    n=$(bytes "$file")
    count=${sections[$size]}
    repeat=$([[ $size == 12MB ]] && echo 3 || echo 20)
    ours_load="'$BUILD/bench/bench_load' '$file' $count 10 $repeat"
    fastest=
    for peer in inih simpleini; do
        program="$peers/peer_${peer}_load"
        [[ -x $program ]] || continue
        read -r ours theirs < <(REPEAT=3 best_pair "$ours_load" "'$program' '$file' $count 10 $repeat")
        label=$([[ $peer == inih ]] && echo "inih into a hash map" || echo "SimpleIni LoadFile")
        row "every key one by one, $size" "$label" "$ours" "$theirs" ""
        if [[ -z ${fastest:-} || $theirs -lt $fastest ]]; then fastest=$theirs; fi
        point load "$([[ $peer == inih ]] && echo inih || echo SimpleIni)" "$n" "$theirs"
    done
    point load IniFile "$n" "$ours"
    # What the one change check of each lookup costs alone, beside the faster peer: the floor
    # under our time, which no lookup can go below and still never answer from a stale copy.
    floor=$("$BUILD/bench/bench_check" "$file" $((count * 10)) "$repeat" | awk '{ print $1 }')
    [[ -n $fastest ]] && row "change checks alone, one per key, $size" "the faster peer" \
        "$floor" "$fastest" ""
    point load change_checks_alone "$n" "$floor"
    # The check where no watch can be armed (the name looked up again, change time included),
    # beside the watch's: the watch is kept for the changes within a clock tick, not for speed.
    unwatched=$("$BUILD/bench/bench_check" "$file" $((count * 10)) "$repeat" unwatched |
        awk '{ print $1 }')
    row "checks without a watch, one per key, $size" "the watch's checks" \
        "$unwatched" "$floor" ""
    if [[ $size == 10KB && -x $peers/peer_minini_load ]]; then
        theirs=$("$peers/peer_minini_load" "$file" "$count" 10 "$repeat" | awk '{ print $1 }')
        row "every key one by one, $size" "minIni ini_gets" "$ours" "$theirs" ""
        point load minIni "$n" "$theirs"
    fi
    if [[ $size == 12MB && -x /usr/bin/time ]]; then
        ours_kb=$(/usr/bin/time -f %M "$BUILD/bench/bench_load" "$file" "$count" 10 1 2>&1 >/dev/null | tail -1)
        for peer in inih simpleini; do
            program="$peers/peer_${peer}_load"
            [[ -x $program ]] || continue
            theirs_kb=$(/usr/bin/time -f %M "$program" "$file" "$count" 10 1 2>&1 >/dev/null | tail -1)
            label=$([[ $peer == inih ]] && echo "inih into a hash map" || echo "SimpleIni LoadFile")
            row "every key one by one, peak memory, $size" "$label" "$ours_kb" "$theirs_kb" "" MB
        done
    fi
done

# One key looked up again and again through one object, beside the change check each lookup
# makes: once the object keeps the file's text, a lookup is that check and an index look-up.
file=$(profile_of 12MB)
last=$((sections[12MB] - 1))
read -r ours theirs < <(REPEAT=3 best_pair \
    "'$BUILD/bench/bench_repeat' '$file' section$last key9 100000 3" \
    "'$BUILD/bench/bench_check' '$file' 100000 3")
row "one key looked up again, per lookup, 12MB" "one change check" "$ours" \
    "$((theirs / 100000))" 5.0 us

# Arming the watch right after a copy of the 120 MB profile, whose pages may not all be on the
# disk yet, beside arming it on the file written out: a reader does not wait for a writer's
# pages. Alone, and as the lookup that arms it (the second). The middle of five runs: how much
# a copy leaves to write depends on the disk.
file=$(profile_of 120MB)
last=$((sections[120MB] - 1))
copy="$WORK/copied.ini"
arm() { "$BUILD/bench/bench_arm" "$copy" "$@" | awk '{ print $1 }'; }
arms=() lookups=()
for ((i = 0; i < 5; i++)); do
    cp "$file" "$copy" && arms+=("$(arm)")
    cp "$file" "$copy" && lookups+=("$(arm section$last key0 key9)")
done
sync
arms_out=() lookups_out=()
for ((i = 0; i < 5; i++)); do
    arms_out+=("$(arm)")
    lookups_out+=("$(arm section$last key0 key9)")
done
row "arming the watch right after cp, 120MB" "the file written out" \
    "$(printf '%s\n' "${arms[@]}" | median)" "$(printf '%s\n' "${arms_out[@]}" | median)" ""
row "the lookup that arms it, right after cp, 120MB" "the file written out" \
    "$(printf '%s\n' "${lookups[@]}" | median)" "$(printf '%s\n' "${lookups_out[@]}" | median)" ""
rm -f "$copy"

# Profile: one load, then every key by get, beside the faster of the two peers.
for size in "${sizes[@]}"; do
    file=$(profile_of "$size")
    count=${sections[$size]}
    repeat=$([[ $size == 12MB || $size == 120MB ]] && echo 3 || echo 20)
    fastest= ours=
    for peer in inih simpleini; do
        program="$peers/peer_${peer}_load"
        [[ -x $program ]] || continue
        read -r a theirs < <(REPEAT=3 best_pair \
            "'$BUILD/bench/bench_profile_load' '$file' $count 10 $repeat" \
            "'$program' '$file' $count 10 $repeat")
        if [[ -z $ours || $a -lt $ours ]]; then ours=$a; fi
        if [[ -z $fastest || $theirs -lt $fastest ]]; then fastest=$theirs; fi
    done
    [[ -n $fastest ]] && row "Profile load + every key by get, $size" "the faster peer" \
        "$ours" "$fastest" 0.35
    point load Profile "$(bytes "$file")" "$ours"
done
if [[ -x /usr/bin/time ]]; then
    file=$(profile_of 12MB)
    ours_kb=$(/usr/bin/time -f %M "$BUILD/bench/bench_profile_load" "$file" 20000 10 1 2>&1 >/dev/null | tail -1)
    file_kb=$(($(bytes "$file") / 1024))
    row "Profile load + every key, peak memory, 12MB" "twice the file" "$ours_kb" \
        "$((2 * file_kb))" 1.0 MB
    if [[ -x $peers/peer_simpleini_load ]]; then
        theirs_kb=$(/usr/bin/time -f %M "$peers/peer_simpleini_load" "$file" 20000 10 1 2>&1 >/dev/null | tail -1)
        row "Profile load + every key, peak memory, 12MB" "SimpleIni LoadFile" "$ours_kb" \
            "$theirs_kb" 0.5 MB
    fi
fi
# refresh() of an unchanged file beside the 2 us it may take, and beside the one look at the
# file it makes: the floor, which the machine's system calls set.
read -r ours floor _ < <("$BUILD/bench/bench_profile_refresh" "$(profile_of 10KB)" 100000)
row "Profile refresh, unchanged file" "2 us" "$ours" 2000 1.0 us
row "Profile refresh, unchanged file" "one look at the file alone" "$ours" "$floor" "" us
# get<int> of every key of a profile of numbers beside get and std::from_chars of each view,
# in turns in one process.
awk 'BEGIN {
    for (s = 0; s < 1600; s++) {
        printf "[section%d]\r\n", s
        for (k = 0; k < 10; k++)
            printf "key%d = %d\r\n", k, s * 10 + k
    }
}' >"$WORK/numbers.ini"
read -r ours theirs _ < <("$BUILD/bench/bench_profile_typed" "$WORK/numbers.ini" 1600 10 50)
row "Profile get<int> of every key, 1600 sections" "get + std::from_chars" "$ours" "$theirs" 1.0
rm -f "$WORK/numbers.ini"

# A thousand writes through one object, beside the bare loop of write, fsync, rename and
# directory fsync.
file=$(profile_of 10KB)
cp "$file" "$WORK/floor.ini"
sync
read -r ours theirs < <(REPEAT=3 best_pair "'$BUILD/bench/bench_sets' '$file' 1000" \
    "'$peers/peer_write_floor' '$WORK/floor.ini' 1000")
row "1,000 writes through one object, 10KB" "write+fsync+rename loop" "$ours" "$theirs" 1.3

# One write of the last key (a new value each time, since a write that changes nothing leaves
# the file alone), beside copying the profile and making the copy durable; both
# through a shell, so that each pays for one.
for size in "${sizes[@]}"; do
    file=$(profile_of "$size")
    last=$((sections[$size] - 1))
    n=$(bytes "$file")
    read -r ours theirs < <(REPEAT=5 best_pair \
        "'$timer' 1 sh -c \"'$cmd' set -s section$last '$file' key9 changed\$RANDOM\"" \
        "'$timer' 1 sh -c \"cp '$file' '$WORK/copy.ini' && sync '$WORK/copy.ini'\"")
    row "inifile set, last key, $size" "cp && sync" "$ours" "$theirs" \
        "$([[ $size == 12MB ]] && echo 1.2)"
    point set inifile_set "$n" "$ours"
    point set cp_and_sync "$n" "$theirs"
    rm -f "$WORK/copy.ini"
done

# A Profile's commit of one set of the last key (in process, the profile loaded once), beside
# copying the profile and making the copy durable; and the peak memory of the load and one
# commit of the largest profile, which holds the text read and the text written as snapshots.
for size in "${sizes[@]}"; do
    file=$(profile_of "$size")
    last=$((sections[$size] - 1))
    commits=$([[ $size == 120MB ]] && echo 2 || echo 10)
    read -r ours theirs < <(REPEAT=3 best_pair \
        "'$BUILD/bench/bench_profile_commit' '$file' section$last key9 $commits" \
        "'$timer' 1 sh -c \"cp '$file' '$WORK/copy.ini' && sync '$WORK/copy.ini'\"")
    row "Profile commit of one set, last key, $size" "cp && sync" "$ours" "$theirs"
    rm -f "$WORK/copy.ini"
done
if [[ -x /usr/bin/time ]]; then
    file=$(profile_of 120MB)
    ours_kb=$(/usr/bin/time -f %M "$BUILD/bench/bench_profile_commit" "$file" section199999 key9 1 \
        2>&1 >/dev/null | tail -1)
    file_kb=$(($(bytes "$file") / 1024))
    row "Profile load + one commit, peak memory, 120MB" "three times the file" "$ours_kb" \
        "$((3 * file_kb))" 1.0 MB
fi

for size in "${sizes[@]}"; do rm -f "$(profile_of "$size")"; done
