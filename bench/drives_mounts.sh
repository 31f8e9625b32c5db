#!/usr/bin/env bash
# Mounts N small file system images (ext4, FAT and exFAT in turn) on loop
# devices under WORK for bench_drives, or unmounts them again (root).
# Usage: drives_mounts.sh up|down WORK [N]
set -eu
what=$1 work=$2 n=${3:-20}
mkdir -p "$work"
for ((i = 1; i <= n; i++)); do
  img=$work/disk$i.img mnt=$work/m$i
  if [ "$what" = up ]; then
    mkdir -p "$mnt"
    if [ ! -s "$img" ]; then
      truncate -s 120M "$img"
      # The kinds this kernel mounts, in turn.
      case $((i % 3)) in
        0) mkfs.ext4 -q -F -L "DISK$i" "$img" ;;
        1) if grep -qw vfat /proc/filesystems && command -v mkfs.vfat > /dev/null; then mkfs.vfat -n "DISK$i" "$img" > /dev/null
           else mkfs.ext2 -q -F -L "DISK$i" "$img"; fi ;;
        2) if grep -qw btrfs /proc/filesystems && command -v mkfs.btrfs > /dev/null; then mkfs.btrfs -q -L "DISK$i" "$img" 2> /dev/null
           else mkfs.ext3 -q -F -L "DISK$i" "$img"; fi ;;
      esac
    fi
    mountpoint -q "$mnt" || mount -o loop "$img" "$mnt"
  else
    mountpoint -q "$mnt" && umount "$mnt" || true
  fi
done
