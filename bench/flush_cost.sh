#!/usr/bin/env bash
# bench/flush_cost.sh: what putting the files on their medium costs on a slow disk.
# As root: an ext4 loop device held to BENCH_WBPS bytes/s of writes (default 4 MB/s) by a
# block-I/O cgroup (v2 io.max, else the v1 throttle); divaro-split writes a 16 MiB file in
# floppy pieces onto it, mounted below /mnt (a carried disk: every piece and join file is
# flushed before Done) and mounted elsewhere (an internal disk: no flush, the kernel writes
# the pages back later; the `sync` after it is timed on its own). Median of the rounds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
[[ $(id -u) -eq 0 ]] || { echo "flush_cost.sh needs root (loop device, mount, cgroup)"; exit 0; }
rounds=${BENCH_ROUNDS:-3}
wbps=${BENCH_WBPS:-4194304}
build_bench divaro-split
cli="$build/cli/divaro-split"

data=$(mktemp -d)
loopdev=""; cgroup=""; carried="/mnt/divaro-flush.$$"; internal="$data/internal"
cleanup() {
  set +e
  for m in "$carried" "$internal"; do mountpoint -q "$m" && umount "$m"; done
  rmdir "$carried" 2>/dev/null
  [[ -n $loopdev ]] && losetup -d "$loopdev"
  [[ -n $cgroup ]] && rmdir "$cgroup"
  rm -rf "$data"
}
trap cleanup EXIT

truncate -s 128M "$data/disk.img"
mkfs.ext4 -q -F "$data/disk.img"
loopdev=$(losetup -f --show "$data/disk.img")
throttle_writes "$loopdev" "$wbps" divaro-flush
if [[ -z $cgroup ]]; then
  echo "(no block-I/O cgroup: nothing to measure)"; exit 0
fi
head -c $((16 * 1024 * 1024)) /dev/urandom >"$data/source.bin"
mkdir -p "$carried" "$internal"

# seconds TARGET-FOLDER: one timed split in the throttled cgroup, outputs removed before.
seconds() {
  rm -f "$1"/source.*; sync
  local t0 t1
  t0=$(date +%s.%N)
  sh -c 'echo $$ >"$0/cgroup.procs"; exec "$@"' "$cgroup" "$cli" --quiet --out "$1/" "$data/source.bin"
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f\n", b - a }'
}
sync_seconds() {
  local t0 t1
  t0=$(date +%s.%N); sh -c 'echo $$ >"$0/cgroup.procs"; exec sync -f "$1"' "$cgroup" "$1"; t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f\n", b - a }'
}

flushed=(); unflushed=(); later=()
for ((r = 0; r < rounds; r++)); do
  mount "$loopdev" "$carried"
  flushed+=("$(seconds "$carried")")
  umount "$carried"
  mount "$loopdev" "$internal"
  unflushed+=("$(seconds "$internal")")
  later+=("$(sync_seconds "$internal")")
  umount "$internal"
done
echo "16 MiB in floppy pieces onto an ext4 loop device held to $((wbps / 1024)) KiB/s of writes ($rounds rounds; median, lowest, highest):"
echo "  carried disk (flushed before Done):  $(median_range "${flushed[@]}") s"
echo "  internal disk (no flush):            $(median_range "${unflushed[@]}") s, then sync -f $(median_range "${later[@]}") s"
