#!/bin/sh
# The hand-over to the submission program, start to exit: rozsyl --batch -runc
# with 1,000 recipients, once with /bin/true as the submission command (what
# writing a message and starting a program costs us per message) and once
# with msmtp delivering to smtp-sink on 127.0.0.1, next to msmtp run by hand
# for 100 messages (what the submission program itself costs).
#
#   bench/run_mapi_bench.sh [path/to/rozsyl] [recipients] [port]
set -eu

rozsyl=$(realpath "${1:-build-rel/bin/rozsyl}")
count=${2:-1000}
port=${3:-25253}
PATH=$PATH:/usr/sbin:/usr/lib/postfix/sbin

work=$(mktemp -d)
user=""
[ "$(id -u)" = 0 ] && user="-u nobody"
# shellcheck disable=SC2086
smtp-sink $user 127.0.0.1:$port 1000 >/dev/null 2>&1 &
sink=$!
trap 'kill $sink 2>/dev/null; rm -rf "$work"' EXIT
sleep 0.5

cd "$work"
i=1
while [ $i -le "$count" ]; do
    echo "u$i@example.org;1;User $i"
    i=$((i + 1))
done >list.txt
printf 'Předmět zkoušky\nDobrý den, %%email%%,\ntoto je zkouška.\n' >msg.txt
printf 'account default\nhost 127.0.0.1\nport %s\nfrom bench@example.org\nauth off\ntls off\nsyslog off\n' \
    "$port" >msmtprc
chmod 600 msmtprc
export HOME="$work" XDG_CONFIG_HOME="$work/c" XDG_DATA_HOME="$work/d" XDG_CACHE_HOME="$work/k"
export ROZSYL_INI="$work/rozsyl.ini"

now() { date +%s.%N; }

for command in "/bin/true" "/usr/bin/msmtp -C $work/msmtprc -i --"; do
    printf '[Config]\noknem=0\nmapi=1\nsmtp=0\nidentifikace=1\n[mapi]\nokno=0\nsendmail=%s\n' \
        "$command" >rozsyl.ini
    start=$(now)
    "$rozsyl" --batch -runc list.txt msg.txt 2>err.txt || cat err.txt
    end=$(now)
    echo "rozsyl, $command: $count messages, $(echo "scale=1; ($end - $start) * 1000 / $count" | bc) ms each"
done

printf 'To: a@example.org\nSubject: x\n\nhello\n' >one.txt
start=$(now)
i=1
while [ $i -le 100 ]; do
    /usr/bin/msmtp -C "$work/msmtprc" -i -- a@example.org <one.txt
    i=$((i + 1))
done
end=$(now)
echo "msmtp by hand: 100 messages, $(echo "scale=1; ($end - $start) * 1000 / 100" | bc) ms each"
