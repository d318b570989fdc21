#!/usr/bin/env bash
# bench/run.sh: how fast Divaro splits and how well its window answers meanwhile,
# against GNU split, all in one run.
#
#   bench/run.sh                 1 GiB file, 7 rounds
#   BENCH_MIB=2048 BENCH_ROUNDS=9 bench/run.sh
#   BENCH_DIR=/some/folder bench/run.sh   the ext4 side (default: build-bench/data, on the tree's disk)
#   BENCH_PARTS="answers" bench/run.sh    only some of the parts below: time, small, memory, answers
#
# Builds Release into build-bench/ and starts its own Xvfb, so the wizard runs on the real
# X platform (QT_QPA_PLATFORM=xcb) with its real bars. Reports:
#  1. Time, GNU split -b 1457664 against divaro-split (with its SHA-256 manifest and without,
#     --no-checksums) and the wizard (Finish to Done, with the manifest), on
#     ext4 -> ext4, tmpfs -> tmpfs and ext4 -> tmpfs, the file in the page cache. Each round
#     runs the programs in turn, in an order that rotates from round to round; the
#     outputs are deleted and `sync` runs before every timing, outside the timed part. The
#     ratio is taken within each round; printed: median time, median ratio, lowest-highest.
#  2. 100,000 pieces: 100 MB in 1000-byte pieces, the same way (tmpfs when there is one).
#  3. Peak resident memory (ru_maxrss) of each, and of the wizard on a quarter of the file.
#  4. The window's answer times while splitting (bench/latency_bench.cpp): the worst and 99th
#     percentile wait of a real pointer move, and the time from Escape (Cancel) to the
#     program's end, on fast media and, as root, on an ext4 loop device mounted `sync` and
#     held to 2 MB/s of writes by a block-I/O cgroup (skipped without root).
# The machine may be shared: read the ranges, not only the medians.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
parts=" ${BENCH_PARTS:-time small memory answers} "
part() { [[ $parts == *" $1 "* ]]; }

targets=(divaro-split divaro_wizard_bench divaro_measure)
build_bench "${targets[@]}"
if grep -q divaro_latency_bench "$build/bench/Makefile" 2>/dev/null; then build_bench divaro_latency_bench; fi
measure="$build/bench/divaro_measure"
cli="$build/cli/divaro-split"
wizard="$build/bench/divaro_wizard_bench"
latency="$build/bench/divaro_latency_bench"
is_root=0; [[ $(id -u) -eq 0 ]] && is_root=1

base_dir=${BENCH_DIR:-"$build/data"}
mkdir -p "$base_dir"
data=$(mktemp -d "$base_dir/run.XXXXXX")
tmpfs=""; xvfb=""; loopdev=""; loopmnt=""; cgroup=""
cleanup() {
  set +e
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
  [[ -n $loopmnt ]] && umount "$loopmnt" 2>/dev/null
  [[ -n $loopdev ]] && losetup -d "$loopdev" 2>/dev/null
  [[ -n $cgroup ]] && rmdir "$cgroup" 2>/dev/null
  if [[ -n $tmpfs ]]; then
    if mountpoint -q "$tmpfs"; then umount "$tmpfs"; fi
    rm -rf "$tmpfs"
  fi
  rm -rf "$data"
}
trap cleanup EXIT

# tmpfs: a mount of our own as root, else /dev/shm when it is one.
if ((is_root)); then
  tmpfs="$data/tmpfs"; mkdir "$tmpfs"
  mount -t tmpfs -o size=$((mib * 2 + 512))m divaro-bench "$tmpfs"
elif [[ $(stat -f -c %T /dev/shm 2>/dev/null) == tmpfs ]]; then
  tmpfs=$(mktemp -d /dev/shm/divaro-bench.XXXXXX)
fi

# Xvfb on a free display (without it the wizard runs on the offscreen platform).
export QT_QPA_PLATFORM=offscreen
command -v Xvfb >/dev/null || { echo "(no Xvfb: the wizard runs offscreen, answer times are skipped)"; latency=""; }
start_xvfb 71 140
export XDG_RUNTIME_DIR="$data/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

echo "making $mib MiB of random bytes"
head -c "$((mib * 1024 * 1024))" /dev/urandom >"$data/source.bin"
cat "$data/source.bin" >/dev/null
if [[ -n $tmpfs ]]; then cp "$data/source.bin" "$tmpfs/source.bin"; fi

# timed OUTDIR COMMAND...: "<seconds> <peak KiB>" of one run into a fresh OUTDIR. The
# wizard's time is its own, Finish to Done (the first number it prints), not its start-up.
timed() {
  local out=$1; shift
  rm -rf "$out"; mkdir -p "$out"; sync
  local line report="$data/report.txt"
  line=$("$measure" --report "$report" "$@")
  if [[ $1 == "$wizard" ]]; then
    echo "$(cut -d' ' -f1 "$report") $(cut -d' ' -f2 <<<"$line")"
  else
    echo "$line"
  fi
}

# compare LABEL SRC OUTDIR SIZE ROUNDS: the three programs in rotating order per round.
declare -A peak
compare() {
  local label=$1 src=$2 out=$3 size=$4 n=$5
  local -a names=(split cli cli-nosum wizard)
  local -A t
  local r i p line
  for ((r = 0; r < n; r++)); do
    for ((i = 0; i < ${#names[@]}; i++)); do
      p=${names[(i + r) % ${#names[@]}]}
      case $p in
        split)  line=$(timed "$out" split -b "$size" -a 6 -d "$src" "$out/piece.") ;;
        cli)    line=$(timed "$out" "$cli" --quiet --size "$size" --out "$out/piece" "$src") ;;
        cli-nosum) line=$(timed "$out" "$cli" --quiet --no-checksums --size "$size" --out "$out/piece" "$src") ;;
        wizard) line=$(timed "$out" "$wizard" "$src" "$out/piece" "$size") ;;
      esac
      read -r t[$p,$r] kib <<<"$line"
      if ((kib > ${peak[$label,$p]:-0})); then peak[$label,$p]=$kib; fi
    done
  done
  rm -rf "$out"
  for p in "${names[@]}"; do
    local times="" ratios=""
    for ((r = 0; r < n; r++)); do
      times+="${t[$p,$r]} "
      ratios+=$(awk -v a="${t[$p,$r]}" -v b="${t[split,$r]}" 'BEGIN { printf "%.3f ", a / b }')
    done
    local med ratio lo hi
    read -r med _ < <(median_range $times)
    read -r ratio lo hi < <(median_range $ratios)
    printf -v ratio '%.2f' "$ratio"
    printf -v lo '%.2f' "$lo"
    printf -v hi '%.2f' "$hi"
    printf '%-16s %-9s %8.3f s %7sx  (%s-%s)  peak %6d KiB\n' "$label" "$p" "$med" "$ratio" "$lo" "$hi" "${peak[$label,$p]}"
  done
}

if part time; then
  echo
  echo "== time against GNU split, $mib MiB in $piece-byte pieces, median of $rounds rounds"
  compare "ext4->ext4" "$data/source.bin" "$data/out" "$piece" "$rounds"
  if [[ -n $tmpfs ]]; then
    compare "tmpfs->tmpfs" "$tmpfs/source.bin" "$tmpfs/out" "$piece" "$rounds"
    compare "ext4->tmpfs" "$data/source.bin" "$tmpfs/out" "$piece" "$rounds"
  else
    echo "(no tmpfs: the tmpfs cases are skipped)"
  fi
fi

if part small; then
  echo
  echo "== 100,000 pieces: 100 MB in 1000-byte pieces"
  small_dir=${tmpfs:-$data}
  head -c 100000000 "$data/source.bin" >"$small_dir/hundred.bin"
  compare "100000 pieces" "$small_dir/hundred.bin" "$small_dir/out" 1000 $(((rounds + 1) / 2))
  rm -f "$small_dir/hundred.bin"
fi

if part memory; then
  echo
  echo "== peak memory against the file's size (wizard)"
  head -c "$((mib * 1024 * 1024 / 4))" "$data/source.bin" >"$data/quarter.bin"
  q=$(timed "$data/out" "$wizard" "$data/quarter.bin" "$data/out/piece"); rm -rf "$data/out"
  echo "wizard: $(cut -d' ' -f2 <<<"$q") KiB on $((mib / 4)) MiB, ${peak[ext4->ext4,wizard]:-?} KiB on $mib MiB"
  rm -f "$data/quarter.bin"
fi

# answers LABEL SRC OUTDIR CANCEL_AFTER_MS [PREFIX...]: three full runs and three cancelled ones.
answers() {
  local label=$1 src=$2 out=$3 after=$4; shift 4
  local worst=0 p99=0 cancels="" took="" line w c
  for _ in 1 2 3; do
    rm -rf "$out"; mkdir -p "$out"; sync
    line=$("$@" "$latency" "$src" "$out/piece")
    took+="$(sed -n 's/^split_s \([0-9.]*\).*/\1/p' <<<"$line") "
    w=$(sed -n 's/.*worst_ms \([0-9.]*\).*/\1/p' <<<"$line")
    c=$(sed -n 's/.*p99_ms \([0-9.]*\).*/\1/p' <<<"$line")
    worst=$(awk -v a="$worst" -v b="${w:-0}" 'BEGIN { print (b > a) ? b : a }')
    p99=$(awk -v a="$p99" -v b="${c:-0}" 'BEGIN { print (b > a) ? b : a }')
  done
  local gone="" key end
  for _ in 1 2 3; do
    rm -rf "$out"; mkdir -p "$out"; sync
    line=$("$@" "$latency" --cancel-after "$after" "$src" "$out/piece")
    end=$(date +%s.%N)
    cancels+="$(sed -n 's/.*cancel_ms \([0-9.]*\).*/\1/p' <<<"$line") "
    key=$(sed -n 's/.*key_epoch \([0-9.]*\).*/\1/p' <<<"$line")
    [[ -n $key ]] && gone+=$(awk -v a="$end" -v b="$key" 'BEGIN { printf "%.0f ", (a - b) * 1000 }')
  done
  rm -rf "$out"
  printf '%-26s split %ss\n%-26s a pointer move handled within %s ms at worst (99%%: %s ms)\n' \
    "$label" "$took" "" "$worst" "$p99"
  printf '%-26s Escape (Cancel) handled in %sms; the process gone after %sms\n' "" "$cancels" "$gone"
}

if part answers; then
  echo
  echo "== the window while it splits (worst of 3 runs; Cancel of 3 runs)"
  if [[ -z $latency || ! -x $latency ]]; then
    echo "(no Xvfb or no XTest library (libxtst-dev): answer times are skipped)"
  else
    answers "fast (ext4->ext4)" "$data/source.bin" "$data/out" 40
    if ((is_root)) && command -v losetup >/dev/null && command -v mkfs.ext4 >/dev/null; then
      img="$data/throttled.img"
      truncate -s 256M "$img"
      mkfs.ext4 -q -F "$img"
      loopdev=$(losetup -f --show "$img")
      loopmnt="$data/throttled"; mkdir "$loopmnt"
      mount -o sync "$loopdev" "$loopmnt"
      throttle_writes "$loopdev" 2097152 divaro-bench
      if [[ -n $cgroup ]]; then
        head -c $((16 * 1024 * 1024)) "$data/source.bin" >"$data/sixteen.bin"
        answers "throttled (2 MB/s, sync)" "$data/sixteen.bin" "$loopmnt/out" 2000 \
          sh -c 'echo $$ >"$0/cgroup.procs"; exec "$@"' "$cgroup"
      else
        echo "(no block-I/O cgroup: the throttled device is skipped)"
      fi
    else
      echo "(not root: the throttled loop device is skipped)"
    fi
  fi
fi
