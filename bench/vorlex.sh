# vorlex with the template "true" beside a launcher that only starts "/bin/sh -c true": the
# program's own work (configuration, names, console, runner) against starting a shell at all.
# Both run in a session of their own, so that neither reaches a terminal.
dir="$WORK/vorlex"
mkdir -p "$dir"
ln -sf "$BUILD/vorlex/vorlex" "$dir/vorlex"
printf '; benchmark\n[Archivers]\nARJ = false\nZIP = true\n' >"$dir/vorlex.cfg"
: >"$dir/dist.lst"
ours=$(cd "$dir" && REPEAT=${REPEAT:-200} best_ns setsid ./vorlex zip dist.zip dist.lst)
theirs=$(cd "$dir" && REPEAT=${REPEAT:-200} best_ns setsid "$BUILD/bench/bench_launcher")
row "vorlex, template true" "sh -c true launcher" "$ours" "$theirs" 1.2
rm -rf "$dir"
