#!/usr/bin/env bash
# bench/small_pieces.sh: many small pieces on tmpfs, against GNU split in the same run.
#
#   bench/small_pieces.sh                       100,000 pieces of 1000 bytes, 9 rounds
#   BENCH_PIECES=10000 BENCH_ROUNDS=5 bench/small_pieces.sh
#   BENCH_CLI=/path/to/divaro-split              a build of your own (default: build-bench, Release)
#   BENCH_SYSCALLS=1                             also the system calls of each, per piece (strace -c -f)
#
# GNU split -b 1000, divaro-split (with the manifest) and divaro-split --no-checksums, in an
# order that rotates from round to round; outputs are deleted and `sync` runs outside the
# timed part. Printed: median wall seconds, median ratio to GNU split within the round
# (lowest-highest), and user + system CPU seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
rounds=${BENCH_ROUNDS:-9}
pieces=${BENCH_PIECES:-100000}

if [[ -n ${BENCH_CLI:-} ]]; then
  cli=$BENCH_CLI
else
  build_bench divaro-split
  cli="$build/cli/divaro-split"
fi
[[ $(stat -f -c %T /dev/shm 2>/dev/null) == tmpfs ]] || { echo "needs /dev/shm on tmpfs" >&2; exit 1; }
data=$(mktemp -d /dev/shm/divaro-small.XXXXXX)
trap 'rm -rf "$data"' EXIT
src="$data/small.bin"
out="$data/out"
head -c "$((pieces * 1000))" /dev/urandom >"$src"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

run() {  # run PROGRAM TIMEFILE
  case $1 in
    gnu) (cd "$out" && /usr/bin/time -f '%e %U %S' -o "$2" split -b 1000 -a 6 "$src" x) ;;
    divaro) /usr/bin/time -f '%e %U %S' -o "$2" "$cli" --force --size 1000 --out "$out/" "$src" >/dev/null ;;
    divaro-nock) /usr/bin/time -f '%e %U %S' -o "$2" "$cli" --force --no-checksums --size 1000 --out "$out/" "$src" >/dev/null ;;
  esac
}

progs=(gnu divaro divaro-nock)
declare -A wall cpu ratio
for ((r = 0; r < rounds; r++)); do
  declare -A t=()
  for ((i = 0; i < ${#progs[@]}; i++)); do
    p=${progs[$(((i + r) % ${#progs[@]}))]}
    rm -rf "$out"; mkdir -p "$out"; sync
    tf=$(mktemp)
    run "$p" "$tf"
    read -r e u s <"$tf"; rm -f "$tf"
    t[$p]=$e
    wall[$p]+="$e "
    cpu[$p]+="$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }') "
  done
  for p in "${progs[@]}"; do
    ratio[$p]+="$(awk -v a="${t[$p]}" -v b="${t[gnu]}" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }') "
  done
done
rm -rf "$out"
echo "$pieces pieces of 1000 bytes, tmpfs -> tmpfs, $rounds rounds"
for p in "${progs[@]}"; do
  read -r wm _ _ <<<"$(median_range ${wall[$p]})"
  read -r rm rl rh <<<"$(median_range ${ratio[$p]})"
  read -r cm _ _ <<<"$(median_range ${cpu[$p]})"
  printf '  %-12s %7.3f s  %5.2fx GNU split (%.2f-%.2f)  %5.2f CPU-s\n' "$p" "$wm" "$rm" "$rl" "$rh" "$cm"
done
if [[ -n ${BENCH_SYSCALLS:-} ]] && command -v strace >/dev/null; then
  echo "system calls per piece (strace -c -f)"
  for p in "${progs[@]}"; do
    rm -rf "$out"; mkdir -p "$out"
    sf="$data/strace.txt"
    case $p in
      gnu) (cd "$out" && strace -c -f -o "$sf" split -b 1000 -a 6 "$src" x) ;;
      divaro) strace -c -f -o "$sf" "$cli" --force --size 1000 --out "$out/" "$src" >/dev/null ;;
      divaro-nock) strace -c -f -o "$sf" "$cli" --force --no-checksums --size 1000 --out "$out/" "$src" >/dev/null ;;
    esac
    awk -v n="$pieces" -v p="$p" '$NF != "total" && $4 ~ /^[0-9]+$/ && $4 >= n / 10 { s = s sprintf(" %s %.2f", $NF, $4 / n) }
      $NF == "total" { tot = $4 } END { printf "  %-12s%s (all calls: %.2f a piece)\n", p, s, tot / n }' "$sf"
  done
  rm -rf "$out"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
