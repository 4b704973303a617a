#!/usr/bin/env bash
# How often the source is read when memory is tight: the payload (4 x 38 MB and 2,500 files of
# 1-8 KB, about 160 MB) lies on an ext4 image of its own on a loop device, four ext4 "sticks" on
# loop devices take it, and the copy runs inside a 96 MB memory cgroup (cgroup v1), so the source
# cannot stay in the page cache between one drive's read and the next. Counts the sectors read
# from the source's device (its own, so nothing else reads it) for `pellaro copy --batch 4` and for
# four `cp -r` + `sync -f` side by side, and for one `cp -r` onto one stick (each byte read once,
# plus what the filesystem reads of its own: the floor), and prints each as a multiple of the
# payload. The source
# is unmounted and mounted again before each run, which empties its cache.
#
#   bench/read_once_memory.sh [PELLARO] [--runs N] [--memory-mb MB]
#
# Needs root, losetup and the cgroup v1 memory controller; says why and exits 0 otherwise.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
pellaro="$root/build/pellaro"
runs=3
memory_mb=96
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --memory-mb) memory_mb="$2"; shift 2 ;;
    *) pellaro="$1"; shift ;;
  esac
done
memcg=/sys/fs/cgroup/memory
if [ "$(id -u)" != 0 ] || [ ! -w "$memcg/cgroup.procs" ] || ! command -v losetup >/dev/null; then
  echo "skipped: needs root, losetup and the cgroup v1 memory controller"
  exit 0
fi
[ -x "$pellaro" ] || { echo "no program at $pellaro: build first"; exit 1; }
# shellcheck source=tools/setup.sh
source "$root/tools/setup.sh"
pellaro_install e2fsprogs mount

work="$(mktemp -d /var/tmp/pellaro-readonce.XXXXXX)"
group="$memcg/pellaro-readonce-$$"
loops=()
cleanup() {
  umount "$work/src" 2>/dev/null || true
  for i in 0 1 2 3; do umount "$work/stick$i" 2>/dev/null || true; done
  for dev in "${loops[@]}"; do losetup -d "$dev" 2>/dev/null || true; done
  rmdir "$group" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

image() {  # image NAME SIZE: an ext4 image on a loop device, mounted at $work/NAME
  truncate -s "$2" "$work/$1.img"
  mkfs.ext4 -q -F "$work/$1.img"
  local dev
  dev=$(losetup -f --show "$work/$1.img")
  loops+=("$dev")
  mkdir -p "$work/$1"
  mount "$dev" "$work/$1"
  echo "$dev"
}
srcdev=$(image src 400M)
for i in 0 1 2 3; do image "stick$i" 400M >/dev/null; done
payload="$work/src/payload"
mkdir -p "$payload/big" "$payload/small"
for i in 1 2 3 4; do head -c $((38 << 20)) /dev/urandom >"$payload/big/b$i.bin"; done
for i in $(seq 1 2500); do
  d="$payload/small/$((i / 100))"; mkdir -p "$d"
  head -c $(( (i % 8 + 1) * 1024 )) /dev/urandom >"$d/s$i.txt"
done
bytes=$(du -sb --apparent-size "$payload" | cut -f1)
mkdir "$group"
echo $((memory_mb << 20)) >"$group/memory.limit_in_bytes"
echo "payload $((bytes / 1000000)) MB; memory cgroup ${memory_mb} MB"

sectors_read() { awk '{ print $3 }' "/sys/block/$(basename "$srcdev")/stat"; }
prepare() {
  for i in 0 1 2 3; do find "$work/stick$i" -mindepth 1 -maxdepth 1 ! -name lost+found -exec rm -rf {} +; done
  sync
  umount "$work/src"
  mount "$srcdev" "$work/src"
}
in_group() { sh -c 'echo $$ >"$1/cgroup.procs"; shift; exec "$@"' sh "$group" "$@"; }
run_pellaro() {
  local to=()
  for i in 0 1 2 3; do to+=(--to "$work/stick$i/"); done
  in_group "$pellaro" copy --batch 4 --depth 1 --no-verify "${to[@]}" "$payload/" >/dev/null 2>&1
}
run_one() {
  in_group sh -c 'cp -r "$1" "$2/" && sync -f "$2"' sh "$payload" "$work/stick0"
}
run_peer() {
  for i in 0 1 2 3; do
    in_group sh -c 'cp -r "$1" "$2/" && sync -f "$2"' sh "$payload" "$work/stick$i" &
  done
  wait
}
measured() {  # prints the bytes read from the source's device while "$@" ran, as a multiple of the payload
  local before after
  before=$(sectors_read)
  "$@"
  after=$(sectors_read)
  awk -v s=$((after - before)) -v b="$bytes" 'BEGIN { printf "%.3f", s * 512 / b }'
}
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

ours=(); peer=(); one=()
for r in $(seq 1 "$runs"); do
  prepare; ours+=("$(measured run_pellaro)")
  for i in 0 1 2 3; do
    [ "$(find "$work/stick$i/payload" -type f | wc -l)" = 2504 ] || echo "run $r: stick $i is incomplete"
  done
  prepare; peer+=("$(measured run_peer)")
  prepare; one+=("$(measured run_one)")
  echo "run $r: source read ${ours[-1]}x the payload by pellaro, ${peer[-1]}x by four cp, ${one[-1]}x by one cp"
done
echo "median: pellaro $(median "${ours[@]}")x the payload, four cp -r $(median "${peer[@]}")x, one cp -r $(median "${one[@]}")x"
