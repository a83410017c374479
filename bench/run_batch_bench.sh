#!/bin/sh
# The whole program, start to exit: rozsyl --batch -runc with 10,000
# recipients, a 2 KB body and the SMTP method against smtp-sink on 127.0.0.1,
# compared in alternating runs with Postfix's smtp-source sending 10,000
# messages of the same size over one connection. Prints each pair and the
# median ratio of the message rates (rozsyl / smtp-source). The send journal
# is on, as it is for every run, and kept in the work folder.
#
#   bench/run_batch_bench.sh [path/to/rozsyl] [pairs] [port]
set -eu

rozsyl=${1:-build-rel/bin/rozsyl}
pairs=${2:-5}
port=${3:-25252}
count=10000
size=2048
PATH=$PATH:/usr/sbin:/usr/lib/postfix/sbin

work=$(mktemp -d)
if [ "$(id -u)" = 0 ]; then
    smtp-sink -u nobody 127.0.0.1:$port 1000 >/dev/null 2>&1 &
else
    smtp-sink 127.0.0.1:$port 1000 >/dev/null 2>&1 &
fi
sink=$!
trap 'kill $sink 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM
sleep 0.5

i=0
while [ $i -lt $count ]; do
    printf 'prijemce%d@example.org;1;Prijemce %d\r\n' $i $i
    i=$((i + 1))
done > "$work/list.txt"
{
    printf 'Zkusebni zprava\r\n'
    # 2 KB of body in lines of 64 characters.
    j=0
    while [ $j -lt 32 ]; do
        printf '%062d\r\n' $j
        j=$((j + 1))
    done
} > "$work/message.txt"
cat > "$work/rozsyl.ini" <<INI
[Config]
oknem=0
mapi=0
smtp=1
autover=0
identifikace=0
[smtp]
server=127.0.0.1
port=$port
sender=bench@example.org
INI

now() { date +%s%N; }
ratios=""
i=1
while [ $i -le $pairs ]; do
    start=$(now)
    ROZSYL_INI="$work/rozsyl.ini" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" \
        "$rozsyl" --batch -runc "$work/list.txt" "$work/message.txt" 2>"$work/err.txt" ||
        { cat "$work/err.txt"; exit 1; }
    end=$(now)
    ours=$(echo "$count $start $end" | awk '{ printf "%.1f", $1 / (($3 - $2) / 1e9) }')
    start=$(now)
    smtp-source -d -m $count -s 1 -l $size 127.0.0.1:$port
    end=$(now)
    theirs=$(echo "$count $start $end" | awk '{ printf "%.1f", $1 / (($3 - $2) / 1e9) }')
    ratio=$(echo "$ours $theirs" | awk '{ printf "%.3f", $1 / $2 }')
    echo "pair $i: rozsyl $ours msg/s, smtp-source $theirs msg/s, ratio $ratio"
    ratios="$ratios $ratio"
    i=$((i + 1))
done
echo $ratios | tr ' ' '\n' | sort -n |
    awk '{ r[NR] = $1 } END { m = (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2;
          printf "median ratio (rozsyl / smtp-source): %.3f over %d pairs\n", m, NR }'
