#!/bin/sh
# Compares TSmtpClient with Postfix's smtp-source against smtp-sink on
# 127.0.0.1: 2 KB messages, 10,000 over one connection, in alternating runs
# (ours, theirs, ...), then prints each pair and the median ratio of the
# message rates (ours / theirs). Then a 10 MiB attachment to 20 recipients
# with the peak resident memory.
#
#   bench/run_smtp_bench.sh [path/to/smtp_vs_source] [pairs] [port]
set -eu

ours=${1:-build-rel/bench/smtp_vs_source}
pairs=${2:-5}
port=${3:-25251}
count=10000
size=2048

for tool in smtp-sink smtp-source; do
    command -v $tool >/dev/null 2>&1 || PATH=$PATH:/usr/sbin:/usr/lib/postfix/sbin
done

# smtp-sink refuses to run as root without a user to become.
if [ "$(id -u)" = 0 ]; then
    smtp-sink -u nobody 127.0.0.1:$port 1000 >/dev/null 2>&1 &
else
    smtp-sink 127.0.0.1:$port 1000 >/dev/null 2>&1 &
fi
sink=$!
trap 'kill $sink 2>/dev/null || true' EXIT INT TERM
sleep 0.5

now() { date +%s%N; }

ratios=""
i=1
while [ $i -le $pairs ]; do
    rate_ours=$("$ours" messages $port $count $size | sed -n 's/.*rate=\([0-9.]*\).*/\1/p')
    start=$(now)
    smtp-source -d -m $count -s 1 -l $size 127.0.0.1:$port
    end=$(now)
    rate_theirs=$(echo "$count $start $end" | awk '{ printf "%.1f", $1 / (($3 - $2) / 1e9) }')
    ratio=$(echo "$rate_ours $rate_theirs" | awk '{ printf "%.3f", $1 / $2 }')
    echo "pair $i: ours $rate_ours msg/s, smtp-source $rate_theirs msg/s, ratio $ratio"
    ratios="$ratios $ratio"
    i=$((i + 1))
done
echo "$ratios" | tr ' ' '\n' | sed '/^$/d' | sort -n |
    awk '{ r[NR] = $1 } END { m = (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2;
                              printf "median ratio (ours / smtp-source): %.3f over %d pairs\n", m, NR }'

"$ours" attach $port 10 20
