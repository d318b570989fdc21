#!/usr/bin/env bash
# bench/wizard.sh: the wizard against divaro-split and GNU split on tmpfs -> tmpfs, floppy
# pieces with the manifest, the file in the page cache, in one run.
#
#   bench/wizard.sh                          1 GiB, 9 rounds
#   BENCH_MIB=512 BENCH_ROUNDS=15 bench/wizard.sh
#   BENCH_SIZE=1048576 bench/wizard.sh       another piece size
#
# The wizard runs under its own Xvfb (QT_QPA_PLATFORM=xcb, real bars); its time is Finish to
# Done. Each round runs the three in an order that rotates from round to round; outputs are
# deleted and `sync` runs before every timing, outside it. Printed: median seconds, and the
# median ratio within each round (lowest-highest) of the wizard to divaro-split and of each
# to GNU split.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
rounds=${BENCH_ROUNDS:-9}
size=${BENCH_SIZE:-$piece}

build_bench divaro-split divaro_wizard_bench divaro_measure
measure="$build/bench/divaro_measure"
cli="$build/cli/divaro-split"
wizard="$build/bench/divaro_wizard_bench"

[[ $(stat -f -c %T /dev/shm 2>/dev/null) == tmpfs ]] || { echo "no tmpfs at /dev/shm" >&2; exit 1; }
data=$(mktemp -d /dev/shm/divaro-wizard.XXXXXX)
xvfb=""
cleanup() {
  set +e
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$data"
}
trap cleanup EXIT

export QT_QPA_PLATFORM=offscreen
start_xvfb 141 210
[[ -n $xvfb ]] || echo "(no Xvfb: the wizard runs offscreen)"
export XDG_RUNTIME_DIR="$data/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

head -c "$((mib * 1024 * 1024))" /dev/urandom >"$data/source.bin"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

names=(split cli wizard)
declare -A t
for ((r = 0; r < rounds; r++)); do
  for ((i = 0; i < ${#names[@]}; i++)); do
    p=${names[(i + r) % ${#names[@]}]}
    rm -rf "$data/out"; mkdir "$data/out"; sync
    case $p in
      split) line=$("$measure" split -b "$size" -a 6 -d "$data/source.bin" "$data/out/piece.") ;;
      cli) line=$("$measure" "$cli" --quiet --size "$size" --out "$data/out/piece" "$data/source.bin") ;;
      wizard)
        "$measure" --report "$data/report.txt" "$wizard" "$data/source.bin" "$data/out/piece" "$size" >/dev/null
        line=$(cut -d' ' -f1 "$data/report.txt") ;;
    esac
    t[$p,$r]=${line%% *}
  done
done
rm -rf "$data/out"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# ratio_line LABEL A B: the median of A/B within each round, and its range.
ratio_line() {
  local ratios="" r ratio lo hi
  for ((r = 0; r < rounds; r++)); do
    ratios+=$(awk -v a="${t[$2,$r]}" -v b="${t[$3,$r]}" 'BEGIN { printf "%.3f ", a / b }')
  done
  read -r ratio lo hi < <(median_range $ratios)
  printf '%-28s %.3fx (%.3f-%.3f)\n' "$1" "$ratio" "$lo" "$hi"
}
echo "== $mib MiB into $size-byte pieces, tmpfs -> tmpfs, with the manifest, $rounds rounds"
for p in "${names[@]}"; do
  times=""
  for ((r = 0; r < rounds; r++)); do times+="${t[$p,$r]} "; done
  read -r med lo hi < <(median_range $times)
  printf '%-28s %.3f s (%.3f-%.3f)\n' "$p" "$med" "$lo" "$hi"
done
ratio_line "wizard / divaro-split" wizard cli
ratio_line "divaro-split / GNU split" cli split
ratio_line "wizard / GNU split" wizard split
