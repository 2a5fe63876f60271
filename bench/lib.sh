# Shared by the benchmark scripts: timing by the best of several runs, and the table's rows.
# A script sourced by ./run gets BUILD (the build directory) and WORK (a scratch directory).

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

# Records one row: what was measured, our time and the peer's time in ns, the goal ratio.
row() {
    printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" >>"$ROWS"
}
