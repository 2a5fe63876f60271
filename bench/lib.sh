# Shared by the benchmark scripts: timing by the best of several runs, the table's rows and the
# plot's points. A script sourced by ./run gets BUILD (the build directory), WORK (a scratch
# directory) and PLOT (where the plot's data goes).

# Prints the best wall-clock time in nanoseconds of REPEAT runs of a command.
best_ns() {
    local repeat=${REPEAT:-5} best= i start end
    for ((i = 0; i < repeat; i++)); do
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1 || { echo "benchmark command failed: $*" >&2; return 1; }
        end=$(date +%s%N)
        local took=$((end - start))
        if [[ -z $best || $took -lt $best ]]; then best=$took; fi
    done
    echo "$best"
}

# Prints the best time in nanoseconds of REPEAT runs of a command started without a shell
# between, which a short command's timing would notice.
spawn_ns() {
    "$BUILD/bench/timer/bench_timer" "${REPEAT:-5}" "$@"
}

# Runs two timing commands in turn REPEAT times, each printing nanoseconds first on its output,
# and prints the best of each: ours and theirs meet the same moments of a busy machine.
best_pair() {
    local ours_command=$1 theirs_command=$2 repeat=${REPEAT:-5} i a b ours= theirs=
    for ((i = 0; i < repeat; i++)); do
        a=$(eval "$ours_command" | awk '{ print $1; exit }')
        b=$(eval "$theirs_command" | awk '{ print $1; exit }')
        if [[ -z $ours || $a -lt $ours ]]; then ours=$a; fi
        if [[ -z $theirs || $b -lt $theirs ]]; then theirs=$b; fi
    done
    echo "$ours $theirs"
}

# Prints the middle of the numbers on its input, one a line: for a time that the state of the
# machine sets more than the code does, where the best run would only show the luckiest.
median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# Records one row: what was measured, the peer, our measure and the peer's (nanoseconds, or
# KB with the unit MB), the goal ratio (empty for none) and the unit shown (ms unless given;
# us for times of a few microseconds).
row() {
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "${5:--}" "${6:-ms}" >>"$ROWS"
}

# Records one point of the plot: the panel (get, set, load), the series (a word), the
# profile's size in bytes and the time in nanoseconds.
point() {
    printf '%s %s\n' "$3" "$4" >>"$PLOT/$1-$2.dat"
}
