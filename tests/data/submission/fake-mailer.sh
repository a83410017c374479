#!/bin/sh
# A stand-in for a submission or compose program. Each call is numbered from
# 1 and recorded in the folder $ROZSYL_FAKE_DIR: <n>.args holds the
# arguments, each followed by a NUL byte, <n>.stdin the standard input.
# When <n>.status exists, the text of <n>.stderr (if any) goes to standard
# error and the call exits with that status; else it exits with 0.
dir=${ROZSYL_FAKE_DIR:?ROZSYL_FAKE_DIR is not set}
n=1
while [ -e "$dir/$n.args" ]; do n=$((n + 1)); done
: > "$dir/$n.args"
for arg in "$@"; do
    printf '%s\000' "$arg" >> "$dir/$n.args"
done
cat > "$dir/$n.stdin"
if [ -e "$dir/$n.status" ]; then
    [ -e "$dir/$n.stderr" ] && cat "$dir/$n.stderr" >&2
    exit "$(cat "$dir/$n.status")"
fi
exit 0
