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

# throttle_writes DEVICE BYTES-PER-SECOND NAME: makes a cgroup that holds writes to DEVICE
# to that rate (v2 io.max where the io controller is there, else the v1 block-I/O
# throttle) and sets $cgroup to it; $cgroup stays empty where neither is there.
throttle_writes() {
  local majmin v2="" c
  majmin=$(lsblk -dno MAJ:MIN "$1" | tr -d ' ')
  for c in /sys/fs/cgroup /sys/fs/cgroup/unified; do
    if grep -qw io "$c/cgroup.controllers" 2>/dev/null; then v2=$c; break; fi
  done
  if [[ -n $v2 ]]; then
    echo +io >"$v2/cgroup.subtree_control" 2>/dev/null || true
    cgroup="$v2/$3.$$"; mkdir "$cgroup"
    echo "$majmin wbps=$2" >"$cgroup/io.max"
  elif [[ -d /sys/fs/cgroup/blkio ]]; then
    cgroup="/sys/fs/cgroup/blkio/$3.$$"; mkdir "$cgroup"
    echo "$majmin $2" >"$cgroup/blkio.throttle.write_bps_device"
  fi
}

# start_xvfb FIRST LAST: starts Xvfb on the first free display number of that range, sets
# $xvfb to its process and DISPLAY and QT_QPA_PLATFORM=xcb; without Xvfb, nothing.
start_xvfb() {
  local d
  command -v Xvfb >/dev/null || return 0
  for d in $(seq "$1" "$2"); do
    [[ -e /tmp/.X11-unix/X$d || -e /tmp/.X$d-lock ]] && continue
    Xvfb ":$d" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$d ]] && break; sleep 0.1; done
    export DISPLAY=":$d" QT_QPA_PLATFORM=xcb
    return 0
  done
}
