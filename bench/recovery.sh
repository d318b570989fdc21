#!/usr/bin/env bash
# bench/recovery.sh: what the recovery data costs a split, in the same run.
#
#   bench/recovery.sh             1 GiB file, 7 rounds, floppy pieces
#   BENCH_MIB=256 BENCH_ROUNDS=3 bench/recovery.sh
#   BENCH_DIR=/some/folder bench/recovery.sh   (default: build-bench/data, on the tree's disk)
#
# Reports:
#  1. Time of divaro-split with --recovery 1 against the same split without it, in turns
#     within each round (the order rotating), on the folder's disk and on tmpfs when there is
#     one; outputs deleted and `sync` run before every timing. Median time, median ratio,
#     lowest-highest.
#  2. Peak resident memory of each (ru_maxrss).
#  3. One piece deleted: divaro-join rebuilding it and joining, against par2 repair.
#  4. GF(2^16) multiply-add throughput on one core and the cost of each recovery block
#     (bench/gf_bench.cpp, in memory).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"

build_bench divaro-split divaro-join divaro_measure divaro_gf_bench
measure="$build/bench/divaro_measure"
split="$build/cli/divaro-split"
join="$build/cli/divaro-join"

base_dir=${BENCH_DIR:-"$build/data"}
mkdir -p "$base_dir"
data=$(mktemp -d "$base_dir/recovery.XXXXXX")
shm=""
cleanup() {
  rm -rf "$data"
  [[ -n $shm ]] && rm -rf "$shm"
}
trap cleanup EXIT
if [[ $(stat -f -c %T /dev/shm 2>/dev/null) == tmpfs ]]; then
  shm=$(mktemp -d /dev/shm/divaro-recovery.XXXXXX)
fi

# clean FOLDER: everything but the source.
clean() { find "$1" -maxdepth 1 -name 'big.*' ! -name big.iso -delete; sync; }

# seconds and peak KiB of one split in FOLDER with the extra options.
timed() {
  local folder=$1; shift
  (cd "$folder" && "$measure" "$split" --quiet --force "$@" big.iso)
}

run_side() {
  local folder=$1 label=$2
  head -c $((mib * 1024 * 1024)) /dev/urandom >"$folder/big.iso"
  local plain=() with=() ratios=() plainMem=0 withMem=0
  for ((r = 0; r < rounds; r++)); do
    local a b
    if ((r % 2 == 0)); then
      clean "$folder"; a=$(timed "$folder")
      clean "$folder"; b=$(timed "$folder" --recovery 1)
    else
      clean "$folder"; b=$(timed "$folder" --recovery 1)
      clean "$folder"; a=$(timed "$folder")
    fi
    plain+=("${a%% *}"); with+=("${b%% *}")
    plainMem=${a##* }; withMem=${b##* }
    ratios+=("$(awk -v x="${b%% *}" -v y="${a%% *}" 'BEGIN { printf "%.3f", x / y }')")
  done
  echo "$label, $mib MiB in floppy pieces, $rounds rounds (median lowest highest):"
  echo "  without recovery data: $(median_range "${plain[@]}") s, peak ${plainMem} KiB"
  echo "  --recovery 1:          $(median_range "${with[@]}") s, peak ${withMem} KiB"
  echo "  ratio:                 $(median_range "${ratios[@]}")"

  # One piece lost: rebuilt by divaro-join (then joined) and by par2 repair.
  clean "$folder"; timed "$folder" --recovery 1 >/dev/null
  mv "$folder/big.iso" "$folder/big.iso.kept"
  rm "$folder/big.100"; sync
  local t0 t1
  t0=$(date +%s.%N); (cd "$folder" && "$join" --quiet big.sha256); t1=$(date +%s.%N)
  echo "  divaro-join, big.100 lost: $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }') s (rebuild and join)"
  cmp -s "$folder/big.iso" "$folder/big.iso.kept" || echo "  the joined file differs!"
  rm -f "$folder/big.iso"
  if command -v par2 >/dev/null; then
    rm "$folder/big.100"; sync
    t0=$(date +%s.%N); (cd "$folder" && par2 repair -q -q big.par2 >/dev/null); t1=$(date +%s.%N)
    echo "  par2 repair, big.100 lost: $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }') s (rebuild only)"
  fi
  mv "$folder/big.iso.kept" "$folder/big.iso"
  rm -f "$folder"/big.*
}

run_side "$data" "Disk ($(findmnt -n -o FSTYPE -T "$data" 2>/dev/null || stat -f -c %T "$data"))"
[[ -n $shm ]] && run_side "$shm" "tmpfs"
"$build/bench/divaro_gf_bench"
