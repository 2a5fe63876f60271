# copyFile beside cp on a 1 GiB file, each copying onto a fresh name on the same file system.
source="$WORK/copy-source"
head -c $((1 << 30)) /dev/urandom >"$source"
sync
ours=$(REPEAT=5 best_ns sh -c "rm -f '$WORK/c1'; '$BUILD/bench/bench_copy' '$WORK/c1' '$source'")
theirs=$(REPEAT=5 best_ns sh -c "rm -f '$WORK/c2'; cp '$source' '$WORK/c2'")
row "copyFile, 1 GiB" "cp" "$ours" "$theirs" 1.1
rm -f "$source" "$WORK/c1" "$WORK/c2"
