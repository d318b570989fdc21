#!/usr/bin/env bash
# bench/manifest.sh: what the SHA-256 manifest costs, in wall time and CPU, against GNU
# split in the same run.
#
#   bench/manifest.sh                      1 GiB, CD-size pieces of a 4 GiB file, 5 rounds
#   BENCH_MIB=512 BENCH_CD_MIB=2048 BENCH_ROUNDS=7 bench/manifest.sh
#   BENCH_DIR=/some/folder                 the ext4 side (default: build-bench/data)
#
# For floppy, 1 MiB and CD-size pieces, on tmpfs -> tmpfs, ext4 -> tmpfs, ext4 -> ext4 and,
# as root, XFS (reflink) on a loop image: GNU split, GNU split with ftruncate made a no-op
# (bench/no_ftruncate.c, preloaded), divaro-split, divaro-split --no-checksums and cp of the
# whole file (the bandwidth). Then 100,000 pieces of 1000 bytes on tmpfs. Each round runs
# the programs in an order that rotates from round to round; outputs are deleted and
# `sync` runs before every timing, outside it; the file is in the page cache. Printed per
# program: median wall seconds, median ratio to GNU split within the round (lowest-highest),
# and CPU seconds (user + system) per GiB; then divaro-split's ratio, within the round, to GNU
# split without ftruncate and to its own --no-checksums. The machine may be shared: read the ranges.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
rounds=${BENCH_ROUNDS:-5}
TIMEFORMAT="%3R %3U %3S"
cd_mib=${BENCH_CD_MIB:-4096}

build_bench divaro-split
cli="$build/cli/divaro-split"
shim="$build/no_ftruncate.so"
cc -O2 -shared -fPIC -o "$shim" "$root/bench/no_ftruncate.c"
is_root=0; [[ $(id -u) -eq 0 ]] && is_root=1

base_dir=${BENCH_DIR:-"$build/data"}
mkdir -p "$base_dir"
data=$(mktemp -d "$base_dir/manifest.XXXXXX")
tmpfs=""; xfs=""; loopimg=""
cleanup() {
  set +e
  [[ -n $xfs ]] && mountpoint -q "$xfs" && umount "$xfs"
  [[ -n $tmpfs ]] && mountpoint -q "$tmpfs" && umount "$tmpfs"
  rm -rf "$data"
}
trap cleanup EXIT
if ((is_root)); then
  tmpfs="$data/tmpfs"; mkdir "$tmpfs"
  mount -t tmpfs -o size=$(((cd_mib > mib ? cd_mib : mib) * 2 + 512))m divaro-bench "$tmpfs"
  if command -v mkfs.xfs >/dev/null; then
    loopimg="$data/xfs.img"; xfs="$data/xfs"; mkdir "$xfs"
    truncate -s $((mib * 3 + 512))M "$loopimg"
    mkfs.xfs -q -f -m reflink=1 "$loopimg" && mount -o loop "$loopimg" "$xfs" || xfs=""
  fi
elif [[ $(stat -f -c %T /dev/shm 2>/dev/null) == tmpfs ]]; then
  tmpfs=$(mktemp -d /dev/shm/divaro-bench.XXXXXX)
fi
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# run_case LABEL SOURCE OUTDIR SIZE MIB: the five programs, $rounds rounds.
run_case() {
  local label=$1 src=$2 out=$3 size=$4 mb=$5
  local progs=(gnu gnu-noftruncate divaro divaro-nock cp)
  declare -A wall cpu ratio
  local beside_noftruncate="" beside_nock=""
  cat "$src" >/dev/null
  for ((r = 0; r < rounds; r++)); do
    declare -A t=()
    for ((i = 0; i < ${#progs[@]}; i++)); do
      local p=${progs[$(((i + r) % ${#progs[@]}))]}
      rm -rf "$out"; mkdir -p "$out"; sync
      local tf; tf=$(mktemp)
      # bash's own time: wall, user and system seconds to the millisecond.
      case $p in
        gnu) { time split -b "$size" -a 4 "$src" "$out/x"; } 2>"$tf" ;;
        gnu-noftruncate) { time LD_PRELOAD="$shim" split -b "$size" -a 4 "$src" "$out/x"; } 2>"$tf" ;;
        divaro) { time "$cli" --force --size "$size" --out "$out/" "$src" >/dev/null 2>&1; } 2>"$tf" ;;
        divaro-nock) { time "$cli" --force --no-checksums --size "$size" --out "$out/" "$src" >/dev/null 2>&1; } 2>"$tf" ;;
        cp) { time cp "$src" "$out/whole"; } 2>"$tf" ;;
      esac
      read -r e u s <"$tf"; rm -f "$tf"
      t[$p]=$e
      wall[$p]+="$e "
      cpu[$p]+="$(awk -v u="$u" -v s="$s" -v m="$mb" 'BEGIN { printf "%.3f", (u + s) * 1024 / m }') "
    done
    for p in "${progs[@]}"; do
      ratio[$p]+="$(awk -v a="${t[$p]}" -v b="${t[gnu]}" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }') "
    done
    beside_noftruncate+="$(awk -v a="${t[divaro]}" -v b="${t[gnu-noftruncate]}" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }') "
    beside_nock+="$(awk -v a="${t[divaro]}" -v b="${t[divaro-nock]}" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }') "
    rm -rf "$out"
  done
  printf '%s\n' "$label"
  for p in "${progs[@]}"; do
    read -r wm _ _ <<<"$(median_range ${wall[$p]})"
    read -r rm rl rh <<<"$(median_range ${ratio[$p]})"
    read -r cm _ _ <<<"$(median_range ${cpu[$p]})"
    printf '  %-16s %7.3f s  %5.2fx GNU split (%.2f-%.2f)  %5.2f CPU-s/GiB\n' "$p" "$wm" "$rm" "$rl" "$rh" "$cm"
  done
  read -r fm fl fh <<<"$(median_range $beside_noftruncate)"
  read -r nm nl nh <<<"$(median_range $beside_nock)"
  printf '  divaro: %.2fx GNU split without ftruncate (%.2f-%.2f), %.2fx --no-checksums (%.2f-%.2f)\n' \
    "$fm" "$fl" "$fh" "$nm" "$nl" "$nh"
}

echo "making $mib MiB of random bytes"
head -c "$((mib * 1024 * 1024))" /dev/urandom >"$data/source.bin"
sizes=(1457664 1048576)  # floppy, 1 MiB
for size in "${sizes[@]}"; do
  [[ -n $tmpfs ]] && cp "$data/source.bin" "$tmpfs/source.bin" &&
    run_case "$size-byte pieces, tmpfs -> tmpfs" "$tmpfs/source.bin" "$tmpfs/out" "$size" "$mib"
  [[ -n $tmpfs ]] && run_case "$size-byte pieces, ext4 -> tmpfs" "$data/source.bin" "$tmpfs/out" "$size" "$mib"
  run_case "$size-byte pieces, ext4 -> ext4" "$data/source.bin" "$data/out" "$size" "$mib"
  if [[ -n $xfs ]]; then
    cp "$data/source.bin" "$xfs/source.bin"
    run_case "$size-byte pieces, XFS (reflink) -> XFS" "$xfs/source.bin" "$xfs/out" "$size" "$mib"
    rm -f "$xfs/source.bin"
  fi
  [[ -n $tmpfs ]] && rm -f "$tmpfs/source.bin"
done
if [[ -n $tmpfs ]]; then
  echo "making $cd_mib MiB for CD-size pieces"
  head -c "$((cd_mib * 1024 * 1024))" /dev/urandom >"$tmpfs/big.bin"
  run_case "CD-size pieces of $cd_mib MiB, tmpfs -> tmpfs" "$tmpfs/big.bin" "$tmpfs/out" 734003200 "$cd_mib"
  rm -f "$tmpfs/big.bin"
  head -c 100000000 "$data/source.bin" >"$tmpfs/small.bin" 2>/dev/null || head -c 100000000 /dev/urandom >"$tmpfs/small.bin"
  run_case "100,000 pieces of 1000 bytes, tmpfs -> tmpfs" "$tmpfs/small.bin" "$tmpfs/out" 1000 95
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
