#!/bin/sh
# The window sending to 100,000 recipients (2 KB each) over SMTP to smtp-sink
# on 127.0.0.1: prints the longest gap between two repaints of the window
# while it sends (goal: under 50 ms), and the run's message rate.
#
#   bench/run_window_send_bench.sh [path/to/bench_window_send] [recipients] [port]
set -eu

bench=${1:-build-rel/bench/bench_window_send}
count=${2:-100000}
port=${3:-25253}
PATH=$PATH:/usr/sbin:/usr/lib/postfix/sbin

if [ "$(id -u)" = 0 ]; then
    smtp-sink -u nobody 127.0.0.1:$port 1000 >/dev/null 2>&1 &
else
    smtp-sink 127.0.0.1:$port 1000 >/dev/null 2>&1 &
fi
sink=$!
trap 'kill $sink 2>/dev/null || true' EXIT INT TERM
sleep 0.5
"$bench" "$port" "$count"
