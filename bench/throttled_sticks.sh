#!/usr/bin/env bash
# Four "sticks" with the write speeds of real ones: ext4 images on loop devices, each throttled at
# the block layer (cgroup v1 blkio.throttle.write_bps_device on the root group) to 8, 16, 24 and
# 32 MB/s. Copies one payload (4 large files and 2,500 small ones, 176 MB) onto all four with
# `pellaro copy --batch 4` and with four `cp -r` + `sync -f` side by side, alternating runs, and
# prints the median of each against the physical limit (the payload over the slowest stick).
#
#   bench/throttled_sticks.sh [PELLARO] [--runs N] [--mode fresh|topup] [-- EXTRA PELLARO ARGS]
#
# fresh: every run starts from empty sticks. topup: the sticks already hold the payload (the
# everyday "top up the sticks" case), and `rsync -a` + `sync -f` is the peer instead of cp.
# Needs root, loop devices and the cgroup v1 blkio controller; says why and exits 0 otherwise.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
pellaro="$root/build/pellaro"
runs=3
mode=fresh
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --mode) mode="$2"; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    *) pellaro="$1"; shift ;;
  esac
done
blkio=/sys/fs/cgroup/blkio
if [ "$(id -u)" != 0 ] || [ ! -w "$blkio/blkio.throttle.write_bps_device" ] || ! command -v losetup >/dev/null; then
  echo "skipped: needs root, losetup and the cgroup v1 blkio controller"
  exit 0
fi
[ -x "$pellaro" ] || { echo "no program at $pellaro: build first"; exit 1; }
# shellcheck source=tools/setup.sh
source "$root/tools/setup.sh"
pellaro_install rsync e2fsprogs mount

work="$(mktemp -d /var/tmp/pellaro-sticks.XXXXXX)"
speeds=(8 16 24 32)  # MB/s
loops=()
majmins=()
cleanup() {
  for i in "${!loops[@]}"; do
    umount "$work/stick$i" 2>/dev/null || true
    [ -n "${majmins[$i]:-}" ] && echo "${majmins[$i]} 0" >"$blkio/blkio.throttle.write_bps_device" 2>/dev/null
    losetup -d "${loops[$i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The payload: 4 x 38 MB and 2,500 files of 1-8 KB (about 176 MB), made once.
payload="$work/payload"
mkdir -p "$payload/big" "$payload/small"
for i in 1 2 3 4; do head -c $((38 << 20)) /dev/urandom >"$payload/big/b$i.bin"; done
for i in $(seq 1 2500); do
  d="$payload/small/$((i / 100))"; mkdir -p "$d"
  head -c $(( (i % 8 + 1) * 1024 )) /dev/urandom >"$d/s$i.txt"
done
bytes=$(du -sb "$payload" | cut -f1)

for i in "${!speeds[@]}"; do
  truncate -s 400M "$work/stick$i.img"
  mkfs.ext4 -q -F "$work/stick$i.img"
  dev=$(losetup -f --show "$work/stick$i.img")
  loops+=("$dev")
  mkdir -p "$work/stick$i"
  mount "$dev" "$work/stick$i"
  majmins+=("$(printf '%d:%d' "0x$(stat -c '%t' "$dev")" "0x$(stat -c '%T' "$dev")")")
  echo "${majmins[$i]} $(( speeds[i] * 1000000 ))" >"$blkio/blkio.throttle.write_bps_device"
done
limit=$(awk -v b="$bytes" -v s="${speeds[0]}" 'BEGIN { printf "%.2f", b / (s * 1000000) }')
echo "payload $((bytes / 1000000)) MB; sticks ${speeds[*]} MB/s; physical limit ${limit} s; mode $mode"

prepare() {
  for i in "${!speeds[@]}"; do
    find "$work/stick$i" -mindepth 1 -maxdepth 1 ! -name lost+found -exec rm -rf {} +
    if [ "$mode" = topup ]; then cp -a "$payload" "$work/stick$i/"; fi
  done
  sync
  echo 3 >/proc/sys/vm/drop_caches
}
run_pellaro() {
  local to=()
  for i in "${!speeds[@]}"; do to+=(--to "$work/stick$i/"); done
  # --depth 1 keeps the folder's name, as the peer's copies do: a top-up finds the same files.
  "$pellaro" copy --batch 4 --depth 1 "${to[@]}" "${extra[@]}" "$payload/" >/dev/null 2>&1
}
run_peer() {
  for i in "${!speeds[@]}"; do
    if [ "$mode" = topup ]; then
      (rsync -a "$payload" "$work/stick$i/" && sync -f "$work/stick$i") &
    else
      (cp -r "$payload" "$work/stick$i/" && sync -f "$work/stick$i") &
    fi
  done
  wait
}
timed() { local s e; s=$(date +%s.%N); "$@"; e=$(date +%s.%N); awk -v s="$s" -v e="$e" 'BEGIN { printf "%.2f", e - s }'; }
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# What the slowest stick's device really wrote: files take whole blocks and the filesystem adds
# its own records, so a run cannot beat these bytes over the stick's speed.
written() { awk '{ printf "%.0f\n", $7 * 512 }' "/sys/block/$(basename "${loops[0]}")/stat"; }
ours=(); peer=(); device=()
for r in $(seq 1 "$runs"); do
  prepare; w0=$(written); ours+=("$(timed run_pellaro)"); w1=$(written)
  device+=("$(awk -v b="$((w1 - w0))" -v s="${speeds[0]}" 'BEGIN { printf "%.2f", b / (s * 1000000) }')")
  prepare; peer+=("$(timed run_peer)")
  echo "run $r: pellaro ${ours[-1]} s, peer ${peer[-1]} s; the slowest stick wrote $(( (w1 - w0) / 1000000 )) MB (${device[-1]} s at its speed)"
done
mo=$(median "${ours[@]}"); mp=$(median "${peer[@]}")
md=$(median "${device[@]}")
echo "the slowest stick's own writes take ${md} s at its speed: pellaro at $(awk -v o="$mo" -v d="$md" 'BEGIN { printf "%.3f", o / d }')x that"
awk -v o="$mo" -v p="$mp" -v l="$limit" 'BEGIN {
  printf "median: pellaro %.2f s (%.3fx the limit), peer %.2f s (%.3fx the limit), pellaro/peer %.3f\n", o, o / l, p, p / l, o / p }'
