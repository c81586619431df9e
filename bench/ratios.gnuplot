# Ratio of each operation's time to its floors, against the number of records.
# Called by run.sh with data= and output= set.
set terminal pngcairo size 900,560 font ",11" noenhanced
set output output
set title "korvane Pose6D: time relative to the C library floor"
set xlabel "records"
set ylabel "time / floor"
set logscale x 2
set xtics ("1" 1, "16" 16, "1024" 1024, "16k" 16384, "64k" 65536, "256k" 262144, "1M" 1048576)
set xrange [0.7:2000000]
set yrange [0:*]
set key top right
set grid
plot 1 with lines dashtype 2 linecolor rgb "gray" title "floor", \
  for [i=0:5] data index i using 1:2 with linespoints linewidth 2 pointtype 7 title columnheader(1), \
  data index 6 using 1:2 with points pointsize 2 pointtype 9 title columnheader(1)
