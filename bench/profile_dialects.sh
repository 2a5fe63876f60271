#!/usr/bin/env bash
# Profile's reading in each dialect beside classic's of the same 12 MB profile: one load, then
# every key by get. Prints the dialect, the best of the loads in nanoseconds, the ratio to
# classic and the checksum of the values.
#
#   bench/profile_dialects.sh [BUILD]
set -euo pipefail
BUILD=${1:-build}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
file=$WORK/profile-12MB.ini
awk -v n=20000 'BEGIN {
    for (s = 0; s < n; s++) {
        printf "[section%d]\r\n", s
        for (k = 0; k < 10; k++)
            printf "key%d = value %d.%d with some words of filler text after it\r\n", k, s, k
    }
}' >"$file"
"$BUILD/bench/bench_profile_dialects" "$file" 20000 10 "${REPEAT:-7}"
