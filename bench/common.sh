# Shared by the benchmark scripts (sourced after $root is set): the build folder,
# the file's size in MiB, the rounds and the piece size, each overridable.
build="$root/build-bench"
mib=${BENCH_MIB:-1024}
rounds=${BENCH_ROUNDS:-7}
piece=1457664

# build_bench TARGET...: configures Release (no tests) in $build and builds the targets.
build_bench() {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDIVARO_TESTS=OFF >/dev/null
  cmake --build "$build" -j8 --target "$@" >/dev/null
}

# median_range NUMBER...: prints the median, the lowest and the highest.
median_range() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }'
}
