#!/usr/bin/env bash
# chroot_smoke.sh BUILD-DIR
# Installs the Debian package made from BUILD-DIR into a fresh Debian 12
# (debootstrap, minbase) and uses it there as a new user would: the commands
# answer, a split stream is rebuilt by the join script and by divaro-join, the
# wizard opens its window on a Wayland compositor (weston's
# headless backend, on the host, its socket inside the chroot), and apt removes
# the package without a purge. Needs root, debootstrap and the network to the
# Debian archive; exits 77 (skipped) without root or debootstrap. Takes a few
# minutes. DIVARO_CHROOT_CACHE names a folder for the downloaded packages.
set -euo pipefail
build=$(cd "$1" && pwd)
skip() { echo "chroot_smoke.sh: $1: skipped"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root (run the suite as root)"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (scripts/setup.sh --test)"
command -v cpack >/dev/null || skip "cpack is missing"

work=$(mktemp -d /var/tmp/divaro-chroot-XXXXXX)
root=$work/root
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  for m in "$root/dev/pts" "$root/dev" "$root/proc"; do mountpoint -q "$m" 2>/dev/null && umount -l "$m"; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
step() { echo "--- $*"; }
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

step "making the package"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/divaro_*.deb)

step "a fresh Debian 12 (debootstrap minbase)"
cache=()
if [ -n "${DIVARO_CHROOT_CACHE:-}" ]; then
  mkdir -p "$DIVARO_CHROOT_CACHE"
  cache=(--cache-dir="$(cd "$DIVARO_CHROOT_CACHE" && pwd)")
fi
debootstrap --variant=minbase "${cache[@]}" bookworm "$root" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 20 "$work/debootstrap.log"; exit 1; }
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

step "apt install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get update -q >"$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log"; exit 1; }
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  "/tmp/$(basename "$deb")" >>"$work/apt.log" 2>&1 || { tail -n 30 "$work/apt.log"; exit 1; }

step "the commands answer"
for command in divaro divaro-split divaro-join; do
  in_root "$command" --version
done

step "tar c | divaro-split -, and back with sh and divaro-join"
in_root sh -c 'mkdir -p /srv/data/sub /media/stick && head -c 3000000 /dev/urandom >/srv/data/a.bin &&
  echo hello >/srv/data/sub/b.txt && cd /srv && tar cf /srv/stream.tar data &&
  tar c data | divaro-split - --out /media/stick/backup --size 1MB && ls /media/stick &&
  cd /tmp && sh /media/stick/backup.sh && cmp /media/stick/backup.dat /srv/stream.tar &&
  divaro-join /media/stick/backup.001 --out /tmp/joined.tar --quiet && cmp /tmp/joined.tar /srv/stream.tar &&
  echo rebuilt exactly'

step "the wizard on a Wayland compositor, and nothing else"
if ! command -v weston >/dev/null; then
  echo "(weston is not installed on this machine: the window is not checked)"
else
  runtime=$root/run/divaro-wayland
  mkdir -m 700 -p "$runtime"
  XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket=wayland-smoke --idle-time=0 \
    >"$work/weston.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do [ -S "$runtime/wayland-smoke" ] && break; sleep 0.1; done
  [ -S "$runtime/wayland-smoke" ] || { cat "$work/weston.log"; exit 1; }
  set +e
  timeout 8 chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root XDG_RUNTIME_DIR=/run/divaro-wayland \
    WAYLAND_DISPLAY=wayland-smoke WAYLAND_DEBUG=client divaro >"$work/wizard.log" 2>&1
  status=$?
  set -e
  # Still running when stopped (124), having made its window a top-level and drawn into it.
  if [ $status -ne 124 ] || ! grep -q 'xdg_toplevel@[0-9]*\.set_title("Divaro 2.0")' "$work/wizard.log" ||
    ! grep -q 'wl_surface@[0-9]*\.attach' "$work/wizard.log"; then
    echo "the wizard did not show its window (status $status):"
    grep -v '^\[' "$work/wizard.log" | tail -n 20
    exit 1
  fi
  echo "the wizard showed its window on Wayland"
fi

step "apt remove leaves nothing listed"
in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q divaro >>"$work/apt.log" 2>&1
left=$(in_root dpkg-query -W -f='${db:Status-Abbrev}' divaro 2>/dev/null || true)
case $left in
  "" | "un "*) echo "divaro is gone" ;;
  *) echo "after apt remove divaro is still listed: $left"; exit 1 ;;
esac
[ ! -e "$root/usr/bin/divaro" ] || { echo "/usr/bin/divaro is left"; exit 1; }
echo "chroot smoke test passed"
