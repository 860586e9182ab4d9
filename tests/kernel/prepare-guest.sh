#!/usr/bin/env bash
# Builds the guest's work folder, kept outside the checkout and reused while Debian's archive
# offers the same packages: Debian's kernel with its modules (depmod run there), udev, kmod and
# a static busybox, unpacked from their packages (nothing is installed on this machine), and the
# small initramfs that loads the modules and mounts the guest's root.
#   tests/kernel/prepare-guest.sh            prints the work folder's path
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

if [ "$(id -u)" -eq 0 ]; then cache="${DU_KERNEL_CACHE:-/var/cache/device-updater-kernel}"
else cache="${DU_KERNEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/device-updater-kernel}"; fi
mkdir -p "$cache"

# The kernel package that linux-image-amd64 names today.
kernel_pkg=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -1)
[ -n "$kernel_pkg" ] || { echo "prepare-guest: Debian's archive names no linux-image-amd64 kernel (run apt-get update)" >&2; exit 1; }
packages=("$kernel_pkg" udev kmod busybox-static)
key="$(apt-cache policy "${packages[@]}" | grep -F Candidate | tr -d ' ' | tr '\n' ' ')$(sha256sum "$here/prepare-guest.sh" "$here/init" | cut -c1-16 | tr '\n' ' ')"
work="$cache/guest"

if [ -f "$work/ready" ] && [ "$(cat "$work/ready")" = "$key" ]; then
  echo "$work"; exit 0
fi

start=$SECONDS
rm -rf "$work" "$cache/debs" && mkdir -p "$cache/debs" "$work/layer"
(cd "$cache/debs" && apt-get download -q -o APT::Sandbox::User=root "${packages[@]}" >/dev/null)
for deb in "$cache"/debs/*.deb; do dpkg-deb -x "$deb" "$work/layer"; done

# The guest layer lies over the host's merged-/usr root: its /lib, /bin and /sbin go into /usr.
for d in lib bin sbin; do
  if [ -d "$work/layer/$d" ] && [ ! -L "$work/layer/$d" ]; then
    mkdir -p "$work/layer/usr/$d"; cp -a "$work/layer/$d/." "$work/layer/usr/$d/"; rm -rf "${work:?}/layer/$d"
  fi
done
kver=$(ls "$work/layer/usr/lib/modules")
cp "$work/layer/boot/vmlinuz-$kver" "$work/vmlinuz"
rm -rf "$work/layer/boot" "$work/layer/usr/share/doc" "$work/layer/usr/share/man"
(exec -a depmod "$work/layer/usr/bin/kmod" -b "$work/layer/usr" "$kver")

# The initramfs: busybox, the modules the root needs (uncompressed by busybox's own insmod if
# needed: Debian's are xz-compressed), and the init script.
ir="$work/initramfs"; mkdir -p "$ir/bin" "$ir/modules"
cp "$work/layer/usr/bin/busybox" "$ir/bin/busybox"
for m in virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci netfs fscache 9pnet 9pnet_virtio 9p overlay; do
  f=$(find "$work/layer/usr/lib/modules/$kver" -name "$m.ko*" | head -1)
  [ -n "$f" ] || continue
  case "$f" in
    *.xz) xz -dc "$f" > "$ir/modules/$m.ko" ;;
    *.zst) zstd -qdc "$f" > "$ir/modules/$m.ko" ;;
    *) cp "$f" "$ir/modules/$m.ko" ;;
  esac
  echo "$m" >> "$ir/modules/order"
done
cp "$here/init" "$ir/init"; chmod +x "$ir/init"
(cd "$ir" && find . | "$ir/bin/busybox" cpio -o -H newc 2>/dev/null | gzip -1 > "$work/initramfs.gz")
echo "$kver" > "$work/kernel-version"
echo "$key" > "$work/ready"
echo "prepare-guest: work folder made in $((SECONDS - start)) s ($kver)" >&2
echo "$work"
