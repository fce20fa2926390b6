#!/usr/bin/env bash
# The Debian package: `cpack -G DEB` of the build tree, written into a scratch
# directory. Checks the control fields, the file list with owners and modes,
# the unpacked files against the build and the source tree (the copyright file
# against LICENSE, the changelog against the project's version), the
# hardening of the program, that the dependencies cover every shared library
# the program links, and that lintian finds nothing but what the package's
# overrides accept, each with a reason.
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
{ [ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ]; } || { echo "expected one .deb, found: ${debs[*]}" >&2; exit 1; }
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
maintainer=$(dpkg-deb -f "$DEB" Maintainer)
[[ $maintainer =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is not 'Name <address>': $maintainer"
description=$(dpkg-deb -f "$DEB" Description)
summary=$(head -1 <<<"$description")
{ [ -n "$summary" ] && [ ${#summary} -le 80 ]; } || fail "Description summary empty or too long: '$summary'"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "Description has no long text"
grep -qi mandelbrot <<<"$description" || fail "Description does not say what the program shows"
[ -n "$(dpkg-deb -f "$DEB" Installed-Size)" ] || fail "no Installed-Size"

# Files: exactly these, owned by root, with these modes.
expected=$(printf '%s\n' \
  "-rwxr-xr-x root/root ./usr/bin/orbitane" \
  "-rw-r--r-- root/root ./usr/share/doc/orbitane/changelog.Debian.gz" \
  "-rw-r--r-- root/root ./usr/share/doc/orbitane/copyright" \
  "-rw-r--r-- root/root ./usr/share/lintian/overrides/orbitane" \
  "-rw-r--r-- root/root ./usr/share/man/man6/orbitane.6.gz" | sort)
got=$(dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort)
[ "$got" = "$expected" ] || fail "package files are
$got
expected
$expected"
dirs_not_root=$(dpkg-deb -c "$DEB" | awk '$1 ~ /^d/ && ($2 != "root/root" || $1 != "drwxr-xr-x") {print $6}')
[ -z "$dirs_not_root" ] || fail "directories not root-owned 0755: $dirs_not_root"

# Unpacked: the program runs and is stripped, down to the compiler's version
# string; the manual page and the lintian overrides are the ones in the
# source tree.
root="$WORK/root"
dpkg-deb -x "$DEB" "$root"
bin="$root/usr/bin/orbitane"
out=$(env -u DISPLAY "$bin" --version 2>&1) || fail "packaged orbitane --version failed: $out"
[ "$out" = "orbitane $want_version" ] || fail "packaged orbitane --version printed '$out'"
sections=$(readelf -SW "$bin" | { grep -oE '\.(debug_[a-z]+|symtab|comment)\b' || true; } | sort -u | tr '\n' ' ')
[ -z "$sections" ] || fail "packaged program is not stripped, it has: $sections"
gunzip -c "$root/usr/share/man/man6/orbitane.6.gz" | cmp -s - "$ORBITANE_SOURCE_DIR/man/orbitane.6" ||
  fail "packaged manual page differs from man/orbitane.6"
cmp -s "$root/usr/share/lintian/overrides/orbitane" "$ORBITANE_SOURCE_DIR/packaging/lintian-overrides" ||
  fail "packaged lintian overrides differ from packaging/lintian-overrides"

# The copyright file is in Debian's machine-readable format, and its licence
# is LICENSE: the same holder, and the same text once the field's indent
# (" " before each line, " ." for an empty one) is taken off.
copyright="$root/usr/share/doc/orbitane/copyright"
holder=$(sed -n 's/^Copyright ([cC]) //p' "$ORBITANE_SOURCE_DIR/LICENSE")
[ -n "$holder" ] || fail "LICENSE has no line 'Copyright (c) ...'"
# field NAME: the value of the first field NAME in the copyright file.
field() { sed -n "s/^$1: //p" "$copyright" | head -1; }
while IFS='|' read -r name want; do
  want=${want//HOLDER/$holder}
  got=$(field "$name")
  [ "$got" = "$want" ] || fail "copyright: $name is '$got', expected '$want'"
done <<'CASES'
Format|https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Files|*
Copyright|HOLDER
License|Expat
CASES
head -1 "$copyright" | grep -q '^Format: ' || fail "copyright: the first line is not the Format field"
# A line of blanks would end the paragraph for some readers: an empty line of
# the licence text must be written " .".
blank=$(awk '/^[[:space:]]+$/ {printf "%d ", NR}' "$copyright")
[ -z "$blank" ] || fail "copyright: lines of blanks only: $blank"
licence_text=$(awk '/^License: Expat$/ {inside = 1; next} inside && /^ / {print; next} {inside = 0}' "$copyright" |
  sed 's/^ \.$//; s/^ //')
want_text=$(awk 'seen && (text || NF) {text = 1; print} /^Copyright \([cC]\) / {seen = 1}' "$ORBITANE_SOURCE_DIR/LICENSE")
grep -q '^Permission is hereby granted' <<<"$want_text" || fail "LICENSE is not the MIT licence after its copyright line"
[ "$licence_text" = "$want_text" ] || fail "copyright: the Expat text differs from LICENSE:
$(diff <(echo "$want_text") <(echo "$licence_text"))"

# The changelog is packaging/changelog, compressed like the manual page
# (gzip -9, no file name, no time stamp); its latest entry is this version,
# by the package's maintainer.
changelog="$root/usr/share/doc/orbitane/changelog.Debian.gz"
gunzip -c "$changelog" | cmp -s - "$ORBITANE_SOURCE_DIR/packaging/changelog" ||
  fail "packaged changelog differs from packaging/changelog"
# gzip header: byte 3 holds the flags (0x08: a file name follows), bytes 4-7
# the modification time, byte 8 the extra flags (2: maximum compression).
read -r flags mtime <<<"$(od -An -tu1 -j3 -N1 "$changelog") $(od -An -tu4 -j4 -N4 "$changelog")"
xfl=$(od -An -tu1 -j8 -N1 "$changelog" | tr -d ' ')
(((flags & 8) == 0)) || fail "changelog.Debian.gz records the file name"
[ "$mtime" = 0 ] || fail "changelog.Debian.gz records a time stamp ($mtime)"
[ "$xfl" = 2 ] || fail "changelog.Debian.gz is not compressed with gzip -9"
gunzip -c "$changelog" >"$WORK/changelog"
while IFS='|' read -r name want; do
  got=$(dpkg-parsechangelog -l "$WORK/changelog" -S "$name" 2>&1)
  [ "$got" = "$want" ] || fail "changelog: latest $name is '$got', expected '$want'"
done <<CASES
Source|orbitane
Version|$want_version
Maintainer|$maintainer
CASES

# Hardening: relocations made read-only and bound at start-up, a position-
# independent executable, the stack protector and fortified libc calls in use.
elf=$(readelf -hldW "$bin")
grep -q 'GNU_RELRO' <<<"$elf" || fail "packaged program has no GNU_RELRO segment"
grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*\bNOW\b' <<<"$elf" || fail "packaged program is not linked with -z now"
grep -q 'Type: *DYN' <<<"$elf" || fail "packaged program is not position-independent"
symbols=$(nm -D "$bin")
grep -qw '__stack_chk_fail' <<<"$symbols" || fail "packaged program does not use the stack protector"
grep -qE '\b__[a-z]+_chk\b' <<<"$symbols" || fail "packaged program calls no fortified libc function"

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

# lintian: nothing left at the levels error, warning and info (its hardening
# tags are info); what the overrides accept shows as O:, and every override
# is used. Each override has its reason on the line above.
if ! command -v lintian >/dev/null; then
  fail "lintian is not installed"
else
  # With --fail-on none the status only says whether lintian itself ran.
  if ! lintian --fail-on none --display-info --show-overrides "$DEB" >"$WORK/lintian.out" 2>"$WORK/lintian.err"; then
    fail "lintian did not run: $(grep -v 'root privileges' "$WORK/lintian.err")"
  fi
  reported=$(grep -E '^[EWI]: ' "$WORK/lintian.out" || true)
  [ -z "$reported" ] || fail "lintian reports:
$reported"
  overrides="$ORBITANE_SOURCE_DIR/packaging/lintian-overrides"
  want_overridden=$(sed -n '/^[^#]/s/^orbitane: //p' "$overrides" | sort)
  got_overridden=$(sed -n 's/^O: orbitane: //p' "$WORK/lintian.out" | sort)
  [ "$got_overridden" = "$want_overridden" ] || fail "lintian overrode
$got_overridden
expected
$want_overridden"
  awk '!/^(#|$)/ && prev !~ /^# ./ {print "no reason above: " $0} {prev = $0}' "$overrides" >"$WORK/unreasoned"
  [ ! -s "$WORK/unreasoned" ] || fail "packaging/lintian-overrides: $(cat "$WORK/unreasoned")"
fi

finish
