#!/usr/bin/env bash
# The results store's scenarios, each a ratio against its baseline in the same run:
#   parallel  20 000 short runs (short-runs-20k.toml): wall time with -j CORES against
#             the CPU time of -j 1 divided by CORES (target: at most 1.5)
#   memory    peak memory of summary, export, export --summary and plot on those
#             20 000 runs minus the same on 2 000 runs of the same points (target: 5 MB)
#   scale     summary, export --summary and plot on 10^6 stored runs against 10^5
#             (stored-1m.toml, stored-100k.toml; filled by store_filler without
#             simulating), best of three each (target: at most 12), with peak memory
#
# usage: bench/store-scaling.sh [BUILD_DIR [WORK_DIR [CORES]]]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=${2:-/tmp/resmac-store-bench}
cores=${3:-$(nproc)}
bench=$(cd "$(dirname "$0")" && pwd)
study=$build/apps/resmac-study
mkdir -p "$work"

# "wall user system peak_kB" of one command, its output discarded.
measure() { /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > /dev/null; cat "$work/time"; }
fresh() { rm -f "$1" "$1-wal" "$1-shm"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

readers() {  # STUDY DB: one line per reader, "name wall peak_kB"
    local toml=$1 db=$2
    for reader in "summary" "export --format csv" "export --format json --summary" "plot"; do
        local extra=()
        [ "$reader" = plot ] && extra=(--x arrival_rate --y total_delay --by N-user -o "$work/plot.png")
        local best="" peak=0
        for _ in 1 2 3; do
            read -r wall _ _ kb < <(measure "$study" $reader "$toml" --db "$db" "${extra[@]}")
            if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; fi
            peak=$kb
        done
        echo "${reader// /_} $best $peak"
    done
}

echo "== parallel: 20 000 short runs, -j 1 against -j $cores"
fresh "$work/serial.sqlite"
read -r w1 u1 s1 _ < <(measure "$study" run "$bench/short-runs-20k.toml" -j 1 --db "$work/serial.sqlite")
fresh "$work/20k.sqlite"
read -r wn un sn _ < <(measure "$study" run "$bench/short-runs-20k.toml" -j "$cores" --db "$work/20k.sqlite")
cpu1=$(awk -v u="$u1" -v s="$s1" 'BEGIN { print u + s }')
echo "-j 1: wall $w1 s, CPU $cpu1 s; -j $cores: wall $wn s, CPU $(awk -v u="$un" -v s="$sn" 'BEGIN { print u + s }') s"
echo "ratio wall(-j $cores) / (CPU(-j 1) / $cores) = $(ratio "$wn" "$(awk -v c="$cpu1" -v n="$cores" 'BEGIN { print c / n }')")"

echo "== memory: readers on 2 000 and 20 000 runs of the same points"
fresh "$work/2k.sqlite"
measure "$study" run "$bench/short-runs-2k.toml" -j "$cores" --db "$work/2k.sqlite" > /dev/null
readers "$bench/short-runs-2k.toml" "$work/2k.sqlite" > "$work/readers-2k"
readers "$bench/short-runs-20k.toml" "$work/20k.sqlite" > "$work/readers-20k"
join "$work/readers-2k" "$work/readers-20k" |
    awk '{ printf "%-30s 2k: %6.3f s %7d kB   20k: %6.3f s %7d kB   growth %+6.2f MB\n", $1, $2, $3, $4, $5, ($5 - $3) / 1024 }'

echo "== scale: readers on 10^5 and 10^6 stored runs"
for size in 100k 1m; do
    if [ ! -f "$work/$size.sqlite" ]; then
        read -r wall _ _ _ < <(measure "$build/bench/store_filler" "$bench/stored-$size.toml" "$work/$size.sqlite")
        echo "filled $size in $wall s ($(du -h "$work/$size.sqlite" | cut -f1))"
    fi
    readers "$bench/stored-$size.toml" "$work/$size.sqlite" > "$work/readers-$size"
done
join "$work/readers-100k" "$work/readers-1m" |
    awk '{ printf "%-30s 10^5: %7.3f s %7d kB   10^6: %7.3f s %7d kB   time ratio %5.2f\n", $1, $2, $3, $4, $5, $4 / $2 }'
