# Plots the benchmark's timings against profile size, one panel per kind of work, ours beside
# each peer, both axes logarithmic. Called by bench/run with dir (the data) and out (the SVG).
set terminal svg size 1200,420 dynamic font "sans,11" background "white"
set output out
set logscale xy
set format x "10^{%L}"
set format y "10^{%L}"
set xlabel "profile size (bytes)"
set ylabel "time (ms)"
set key bottom right box opaque
set grid
set multiplot layout 1,3
do for [panel in "get set load"] {
    files = system("ls " . dir . "/" . panel . "-*.dat 2>/dev/null")
    set title panel eq "get" ? "one lookup (inifile get)" : \
              panel eq "set" ? "one write (inifile set)" : "every key, one by one (in process)"
    plot for [f in files] f using 1:($2 / 1e6) with linespoints lw 2 pt 7 \
        title system("basename " . f . " .dat | sed 's/^[a-z]*-//; s/_/ /g'")
}
unset multiplot
