#!/usr/bin/env bash
# bench/join.sh: what the checksum manifest costs a split, and how fast the pieces
# join again, all in one run.
#
#   bench/join.sh                 1 GiB file, 7 rounds, on the tree's disk
#   BENCH_MIB=2048 BENCH_ROUNDS=9 BENCH_DIR=/some/folder bench/join.sh
#
# Builds Release into build-bench/. The file and the pieces sit in the page cache.
#  1. Split: GNU split -b 1457664 against divaro-split (manifest and join script written,
#     every piece hashed) and divaro-split --no-checksums, in an order that rotates from
#     round to round; outputs deleted and `sync` before every timing, outside it.
#  2. Join: cat of the pieces in order against divaro-join (sizes and SHA-256 checked),
#     the join window (the same checks, on its worker, bars drawn; offscreen without a
#     display) and the join script under dash (sizes, then sha256sum -c, then cat).
# Ratios are taken within each round; printed: median time, median ratio, lowest-highest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"

build_bench divaro-split divaro-join divaro_measure divaro_join_window_bench
measure="$build/bench/divaro_measure"
split_cli="$build/cli/divaro-split"
join_cli="$build/cli/divaro-join"
join_window="$build/bench/divaro_join_window_bench"
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen

base_dir=${BENCH_DIR:-"$build/data"}
mkdir -p "$base_dir"
data=$(mktemp -d "$base_dir/join.XXXXXX")
trap 'rm -rf "$data"' EXIT
head -c $((mib * 1048576)) /dev/urandom >"$data/src.bin"
cat "$data/src.bin" >/dev/null

declare -A t
time_of() { # label round command...
  local label=$1 round=$2
  shift 2
  sync
  t[$label,$round]=$("$measure" "$@" | cut -d' ' -f1)
}

clean() { rm -rf "$data/out"; mkdir "$data/out"; }

# The pieces in order, as the join's input (fewer than 1000 at the default size).
pieces() { ls "$data/out" | grep -E '^src\.[0-9]{3,}$' | sort -t. -k2,2n | sed "s|^|$data/out/|"; }

report() { # title reference label...
  local title=$1 ref=$2
  shift 2
  echo "== $title, $mib MiB in $piece-byte pieces, median of $rounds rounds"
  for label in "$ref" "$@"; do
    local times="" ratios=""
    for ((r = 0; r < rounds; r++)); do
      times+="${t[$label,$r]} "
      ratios+=$(awk -v a="${t[$label,$r]}" -v b="${t[$ref,$r]}" 'BEGIN { printf "%.3f ", a / b }')
    done
    local med ratio lo hi
    read -r med _ < <(median_range $times)
    read -r ratio lo hi < <(median_range $ratios)
    printf '%-28s %8.3f s %7sx  (%s-%s)\n' "$label" "$med" "$ratio" "$lo" "$hi"
  done
}

split_round() {
  local r=$1
  local order=("GNU split" "divaro-split" "divaro-split --no-checksums")
  for ((k = 0; k < 3; k++)); do
    local label=${order[$(((k + r) % 3))]}
    clean
    case $label in
    "GNU split") time_of "$label" "$r" split -b "$piece" -a 3 -d --numeric-suffixes=1 "$data/src.bin" "$data/out/src." ;;
    "divaro-split") time_of "$label" "$r" "$split_cli" --quiet --force --out "$data/out/src.bin" "$data/src.bin" ;;
    *) time_of "$label" "$r" "$split_cli" --quiet --force --no-checksums --out "$data/out/src.bin" "$data/src.bin" ;;
    esac
  done
}
for ((r = 0; r < rounds; r++)); do split_round "$r"; done
report "split, with and without the manifest, against GNU split" "GNU split" "divaro-split" "divaro-split --no-checksums"

clean
"$split_cli" --quiet --force --out "$data/out/src.bin" "$data/src.bin"
cat "$data"/out/src.* >/dev/null
mapfile -t list < <(pieces)
for ((r = 0; r < rounds; r++)); do
  order=("cat" "divaro-join" "join window" "sh src.sh (dash)")
  for ((k = 0; k < 4; k++)); do
    label=${order[$(((k + r) % 4))]}
    rm -f "$data/out/src.bin" "$data/joined.bin"
    case $label in
    cat) time_of "$label" "$r" sh -c 'out=$1; shift; cat "$@" >"$out"' sh "$data/joined.bin" "${list[@]}" ;;
    divaro-join) time_of "$label" "$r" "$join_cli" --quiet --out "$data/joined.bin" "$data/out/src.001" ;;
    "join window") time_of "$label" "$r" "$join_window" "$data/out/src.001" "$data/joined.bin" ;;
    *) time_of "$label" "$r" dash "$data/out/src.sh" ;;
    esac
  done
done
rm -f "$data/out/src.bin"
dash "$data/out/src.sh" >/dev/null
cmp -s "$data/src.bin" "$data/out/src.bin" || { echo "join.sh: the script's join differs" >&2; exit 1; }
rm -f "$data/joined.bin"
"$join_cli" --quiet --out "$data/joined.bin" "$data/out/src.001"
cmp -s "$data/src.bin" "$data/joined.bin" || { echo "join.sh: divaro-join's join differs" >&2; exit 1; }
rm -f "$data/joined.bin"
"$join_window" "$data/out/src.001" "$data/joined.bin" >/dev/null
cmp -s "$data/src.bin" "$data/joined.bin" || { echo "join.sh: the join window's join differs" >&2; exit 1; }
report "join against cat of the same pieces" "cat" "divaro-join" "join window" "sh src.sh (dash)"
