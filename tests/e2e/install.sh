#!/usr/bin/env bash
# Installation: `cmake --install` of the build tree into a staging DESTDIR, for
# a few prefixes. The tree must hold exactly the program, the compressed
# manual page, the copyright file and the compressed changelog, each where
# its users look for it; the installed files must be the ones built and
# written in the source tree. The lintian overrides are the package's alone.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

BUILD=$(dirname "$ORBITANE")
[ -f "$BUILD/CMakeCache.txt" ] || { echo "no build tree next to $ORBITANE" >&2; exit 1; }
want_version=$(sed -n 's/^project(orbitane VERSION \([0-9.]*\).*/\1/p' "$ORBITANE_SOURCE_DIR/CMakeLists.txt")

# Columns: the prefix given to cmake --install, then the install directories
# relative to the staging root: programs, manual pages of section 6, the
# package's documents. GNUInstallDirs puts the manual pages and documents
# under share/ for every prefix but /.
while IFS='|' read -r prefix bindir man6dir docdir; do
  stage="$WORK/stage${prefix//\//_}"
  if ! DESTDIR="$stage" cmake --install "$BUILD" --prefix "$prefix" >"$WORK/install.log" 2>&1; then
    fail "prefix $prefix: cmake --install failed: $(tail -5 "$WORK/install.log")"
    continue
  fi

  # Exactly these files, nothing else.
  expected=$(printf '%s\n' "$bindir/orbitane" "$man6dir/orbitane.6.gz" \
    "$docdir/copyright" "$docdir/changelog.Debian.gz" | sort)
  got=$(cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | sort)
  [ "$got" = "$expected" ] || fail "prefix $prefix: installed files are
$got
expected
$expected"

  bin="$stage/$bindir/orbitane"
  [ -x "$bin" ] || fail "prefix $prefix: $bindir/orbitane is not executable"
  for file in "$man6dir/orbitane.6.gz" "$docdir/copyright" "$docdir/changelog.Debian.gz"; do
    mode=$(stat -c %a "$stage/$file" 2>/dev/null || echo missing)
    [ "$mode" = 644 ] || fail "prefix $prefix: $file has mode $mode, expected 644"
  done

  # The installed program is the one built: it runs and knows its version.
  out=$(env -u DISPLAY "$bin" -version 2>&1) || fail "prefix $prefix: installed orbitane -version failed"
  [ "$out" = "orbitane $want_version" ] || fail "prefix $prefix: installed orbitane -version printed '$out'"

  # The copyright file is the one the build wrote from LICENSE (package.sh
  # checks its content).
  cmp -s "$stage/$docdir/copyright" "$BUILD/packaging/copyright" ||
    fail "prefix $prefix: installed copyright differs from the build's"

  # The manual page and the changelog are their source files, compressed
  # without a name or time stamp (so the package is reproducible).
  # Columns: installed file, source file.
  while IFS='|' read -r installed source; do
    gz="$stage/$installed"
    if ! gzip -t "$gz" 2>/dev/null; then
      fail "prefix $prefix: $installed is not gzip data"
      continue
    fi
    gunzip -c "$gz" | cmp -s - "$ORBITANE_SOURCE_DIR/$source" ||
      fail "prefix $prefix: installed $installed differs from $source"
    # gzip header: byte 3 holds the flags (0x08: a file name follows),
    # bytes 4-7 the modification time.
    flags=$(od -An -tu1 -j3 -N1 "$gz" | tr -d ' ')
    (((flags & 8) == 0)) || fail "prefix $prefix: $installed records the file name"
    mtime=$(od -An -tu4 -j4 -N4 "$gz" | tr -d ' ')
    [ "$mtime" = 0 ] || fail "prefix $prefix: $installed records a time stamp ($mtime)"
  done <<GZIPPED
$man6dir/orbitane.6.gz|man/orbitane.6
$docdir/changelog.Debian.gz|packaging/changelog
GZIPPED

  # man reads the page without warnings.
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$stage/$man6dir/orbitane.6.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "prefix $prefix: man -l warns: $warnings"
done <<'CASES'
/usr|usr/bin|usr/share/man/man6|usr/share/doc/orbitane
/usr/local|usr/local/bin|usr/local/share/man/man6|usr/local/share/doc/orbitane
/opt/orbitane|opt/orbitane/bin|opt/orbitane/share/man/man6|opt/orbitane/share/doc/orbitane
CASES

finish
