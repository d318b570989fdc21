# Shared by the benchmark scripts (sourced).

# median_range NUMBER...: prints the median, the lowest and the highest.
median_range() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }'
}
