#!/usr/bin/env bash
# The Debian package: `cpack -G DEB` of the build tree, written into a scratch
# directory. Checks the control fields, the file list with owners and modes,
# the unpacked files against the build and the source tree, and that the
# dependencies cover every shared library the program links.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

BUILD=$(dirname "$ORBITANE")
[ -f "$BUILD/CPackConfig.cmake" ] || { echo "no CPack configuration in $BUILD" >&2; exit 1; }
want_version=$(sed -n 's/^project(orbitane VERSION \([0-9.]*\).*/\1/p' "$ORBITANE_SOURCE_DIR/CMakeLists.txt")
arch=$(dpkg --print-architecture)

if ! (cd "$WORK" && cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/pkg") >"$WORK/cpack.log" 2>&1; then
  cat "$WORK/cpack.log" >&2
  echo "cpack failed" >&2
  exit 1
fi
debs=("$WORK"/pkg/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "expected one .deb, found: ${debs[*]}" >&2; exit 1; }
DEB=${debs[0]}
[ "$(basename "$DEB")" = "orbitane_${want_version}_${arch}.deb" ] ||
  fail "package file is $(basename "$DEB"), expected orbitane_${want_version}_${arch}.deb"

# Control fields. Columns: field, then its exact value.
while IFS='|' read -r field want; do
  want=${want//VERSION/$want_version}
  want=${want//ARCH/$arch}
  got=$(dpkg-deb -f "$DEB" "$field")
  [ "$got" = "$want" ] || fail "control field $field is '$got', expected '$want'"
done <<'CASES'
Package|orbitane
Version|VERSION
Architecture|ARCH
Section|x11
Priority|optional
CASES
[[ $(dpkg-deb -f "$DEB" Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
  fail "Maintainer is not 'Name <address>': $(dpkg-deb -f "$DEB" Maintainer)"
description=$(dpkg-deb -f "$DEB" Description)
summary=$(head -1 <<<"$description")
[ -n "$summary" ] && [ ${#summary} -le 80 ] || fail "Description summary empty or too long: '$summary'"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "Description has no long text"
grep -qi mandelbrot <<<"$description" || fail "Description does not say what the program shows"
[ -n "$(dpkg-deb -f "$DEB" Installed-Size)" ] || fail "no Installed-Size"

# Files: exactly these, owned by root, with these modes.
expected=$(printf '%s\n' \
  "-rwxr-xr-x root/root ./usr/bin/orbitane" \
  "-rw-r--r-- root/root ./usr/share/applications/screensavers/orbitane.desktop" \
  "-rw-r--r-- root/root ./usr/share/man/man6/orbitane.6.gz" | sort)
got=$(dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort)
[ "$got" = "$expected" ] || fail "package files are
$got
expected
$expected"
dirs_not_root=$(dpkg-deb -c "$DEB" | awk '$1 ~ /^d/ && ($2 != "root/root" || $1 != "drwxr-xr-x") {print $6}')
[ -z "$dirs_not_root" ] || fail "directories not root-owned 0755: $dirs_not_root"

# Unpacked: the program runs and is stripped; the manual page and the desktop
# entry are the ones in the source tree.
root="$WORK/root"
dpkg-deb -x "$DEB" "$root"
out=$(env -u DISPLAY "$root/usr/bin/orbitane" --version 2>&1) || fail "packaged orbitane --version failed: $out"
[ "$out" = "orbitane $want_version" ] || fail "packaged orbitane --version printed '$out'"
[ -z "$(readelf -S "$root/usr/bin/orbitane" | grep -E '\.(debug_info|symtab)\b')" ] ||
  fail "packaged program is not stripped"
gunzip -c "$root/usr/share/man/man6/orbitane.6.gz" | cmp -s - "$ORBITANE_SOURCE_DIR/man/orbitane.6" ||
  fail "packaged manual page differs from man/orbitane.6"
cmp -s "$root/usr/share/applications/screensavers/orbitane.desktop" "$ORBITANE_SOURCE_DIR/data/orbitane.desktop" ||
  fail "packaged desktop entry differs from data/orbitane.desktop"

# Dependencies: every library the program needs belongs to a package that
# Depends names (with or without a version, possibly as an alternative).
depends=$(dpkg-deb -f "$DEB" Depends)
[ -n "$depends" ] || fail "no Depends field"
declare -A listed=()
IFS=',|' read -ra items <<<"$depends"
for item in "${items[@]}"; do
  name=$(sed 's/^ *//; s/[ (].*//' <<<"$item")
  listed[$name]=1
done
needed=$(readelf -d "$root/usr/bin/orbitane" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "readelf found no shared libraries in the program"
for soname in $needed; do
  path=$(ldd "$root/usr/bin/orbitane" | awk -v l="$soname" '$1 == l {print $3}')
  owner=
  for candidate in "$path" "$(readlink -f "$path")"; do
    [ -n "$candidate" ] || continue
    owner=$(dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1) && [ -n "$owner" ] && break
  done
  if [ -z "$owner" ]; then
    fail "cannot find the package that holds $soname ($path)"
  elif [ -z "${listed[$owner]:-}" ]; then
    fail "$soname comes from $owner, which Depends does not name: $depends"
  fi
done
# The libraries a user of the program must have, named in any case.
for pkg in libc6 libstdc++6 libx11-6; do
  [ -n "${listed[$pkg]:-}" ] || fail "Depends does not name $pkg: $depends"
done
[ -n "${listed[libglu1-mesa]:-}${listed[libglu1]:-}" ] || fail "Depends does not name GLU: $depends"
[ -n "${listed[libgl1]:-}${listed[libglx0]:-}" ] || fail "Depends does not name GLX: $depends"

finish
