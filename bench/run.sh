#!/usr/bin/env bash
# bench/run.sh: how fast Divaro splits, against GNU split, on a file of random bytes.
#
#   bench/run.sh              1 GiB file (plus a 256 MiB run of the piece writer)
#   BENCH_MIB=2048 bench/run.sh
#   BENCH_DIR=/some/folder bench/run.sh   where the test file and pieces go
#                                         (default: build-bench/data, on the disk of the tree)
#   BENCH_EVERY_CHANGE=1 bench/run.sh     also time the writer drawing every bar change
#                                         (about 40 times slower than the others: why the views throttle)
#
# Builds Release into build-bench/, makes the file in a temporary folder, reads it once so it
# sits in the page cache, then times in the same run, each 3 times (the median is reported):
#   split    GNU split -b 1457664
#   cli      divaro-split --quiet
#   writer16 the piece writer with the real Qt platform and event loop and a window showing
#            the two progress bars, each drawn at most once per 16 ms and in its last state at
#            the end (bench/writer_bench.cpp)
#   writer   the same, handing each bar every change it would draw (only with BENCH_EVERY_CHANGE=1)
#   wizard   the whole wizard, Finish to "Done!" (bench/wizard_bench.cpp)
# Pieces go beside the file (same disk); they are deleted and `sync` runs before every timing.
# Prints each median time, its ratio to GNU split, and the peak resident memory (ru_maxrss of
# the child). Last, writer16 runs on a 256 MiB file to show its memory does not grow with the
# file's size. Everything it made in the data folder is deleted at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
mib=${BENCH_MIB:-1024}
piece=1457664

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDIVARO_TESTS=OFF >/dev/null
targets=(divaro-split divaro_writer_bench divaro_wizard_bench divaro_measure)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null

measure="$build/bench/divaro_measure"
base_dir=${BENCH_DIR:-"$build/data"}
mkdir -p "$base_dir"
data=$(mktemp -d "$base_dir/run.XXXXXX")
trap 'rm -rf "$data"' EXIT
src="$data/source.bin"
out="$data/out"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$data/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

echo "making $mib MiB of random bytes in $data"
head -c "$((mib * 1024 * 1024))" /dev/urandom >"$src"
cat "$src" >/dev/null   # into the page cache

declare -A median_s peak_kib

# run_case NAME COMMAND...: 3 timed runs into a fresh $out, median time, largest peak memory.
run_case() {
  local name=$1; shift
  local times=() peak=0 line t kib
  for _ in 1 2 3; do
    rm -rf "$out"; mkdir -p "$out"
    sync
    line=$("$measure" "$@")
    read -r t kib <<<"$line"
    times+=("$t")
    if ((kib > peak)); then peak=$kib; fi
  done
  median_s[$name]=$(printf '%s\n' "${times[@]}" | sort -g | sed -n 2p)
  peak_kib[$name]=$peak
  printf '%-15s runs %s s, median %s s, peak %s KiB\n' "$name" "${times[*]}" "${median_s[$name]}" "$peak"
}

run_case split  split -b "$piece" -a 3 -d "$src" "$out/piece."
run_case cli    "$build/cli/divaro-split" --quiet --out "$out/piece" "$src"
if [[ -n ${BENCH_EVERY_CHANGE:-} ]]; then
  run_case writer "$build/bench/divaro_writer_bench" "$src" "$out/piece"
fi
run_case writer16 "$build/bench/divaro_writer_bench" --draw-every 16 "$src" "$out/piece"
run_case wizard "$build/bench/divaro_wizard_bench" "$src" "$out/piece"

echo
printf '%-8s %10s %10s %12s\n' program "median s" "x split" "peak KiB"
for name in split cli writer writer16 wizard; do
  [[ -n ${median_s[$name]:-} ]] || continue
  ratio=$(awk -v a="${median_s[$name]}" -v b="${median_s[split]}" 'BEGIN { printf "%.2f", a / b }')
  printf '%-8s %10s %10s %12s\n' "$name" "${median_s[$name]}" "$ratio" "${peak_kib[$name]}"
done

# Memory against file size: the writer on a quarter of the file.
rm -rf "$out"
small="$data/quarter.bin"
head -c "$((256 * 1024 * 1024))" "$src" >"$small"
rm -f "$src"
cat "$small" >/dev/null
run_case writer16@256MiB "$build/bench/divaro_writer_bench" --draw-every 16 "$small" "$out/piece"
echo
echo "writer16 peak memory: ${peak_kib[writer16]} KiB on $mib MiB, ${peak_kib[writer16@256MiB]} KiB on 256 MiB"
