# Copyright 2026 The korvane authors.
#
# Licensed under the Apache License, Version 2.0 (the "License");
# you may not use this file except in compliance with the License.
# You may obtain a copy of the License at
#
#     http://www.apache.org/licenses/LICENSE-2.0
#
# Unless required by applicable law or agreed to in writing, software
# distributed under the License is distributed on an "AS IS" BASIS,
# WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.
# See the License for the specific language governing permissions and
# limitations under the License.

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
