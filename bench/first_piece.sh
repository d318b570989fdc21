#!/usr/bin/env bash
# bench/first_piece.sh: a plan of very many pieces (10,000,000 by default) from
# the start of divaro-split to its first piece, with its memory; then the checks
# and the streamed batch file of that plan (bench/first_piece_bench.cpp).
#
#   bench/first_piece.sh                  10,000,000 pieces
#   BENCH_PIECES=1000000 bench/first_piece.sh
#   BENCH_DIR=/some/folder bench/first_piece.sh   where the file goes (default build-bench/data)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
build_bench divaro-split divaro_first_piece_bench
base_dir=${BENCH_DIR:-"$build/data"}
mkdir -p "$base_dir"
data=$(mktemp -d "$base_dir/first.XXXXXX")
trap 'rm -rf "$data"' EXIT
"$build/bench/divaro_first_piece_bench" "$build/cli/divaro-split" "$data" "${BENCH_PIECES:-10000000}"
