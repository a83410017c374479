#!/bin/sh
# A stand-in compose command: writes every argument after the first, each
# ended by a NUL byte, to the file the first argument names. With the
# first argument "fail" it writes a complaint and exits with status 3.
out=$1
shift
if [ "$out" = fail ]; then
    echo "no mail client here" >&2
    exit 3
fi
for arg in "$@"; do
    printf '%s\0' "$arg"
done >"$out"
