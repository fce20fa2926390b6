#!/usr/bin/env bash
# Installation: `cmake --install` of the build tree into a staging DESTDIR, for
# a few prefixes. The tree must hold exactly the program, the compressed
# manual page and the desktop entry, each where its users look for it; the
# installed files must be the ones built and written in the source tree; the
# desktop entry must satisfy desktop-file-validate.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

BUILD=$(dirname "$ORBITANE")
[ -f "$BUILD/CMakeCache.txt" ] || { echo "no build tree next to $ORBITANE" >&2; exit 1; }
SRC_DESKTOP="$ORBITANE_SOURCE_DIR/data/orbitane.desktop"
SRC_MAN="$ORBITANE_SOURCE_DIR/man/orbitane.6"
want_version=$(sed -n 's/^project(orbitane VERSION \([0-9.]*\).*/\1/p' "$ORBITANE_SOURCE_DIR/CMakeLists.txt")

# value KEY FILE: the value of KEY in the [Desktop Entry] group.
value() {
  awk -v key="$1" '
    /^\[/ { group = $0; next }
    group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
  ' "$2"
}

# Columns: the prefix given to cmake --install, then the install directories
# relative to the staging root: programs, manual pages of section 6, desktop
# entries of screensavers. GNUInstallDirs puts the manual pages under
# share/man for every prefix but /.
while IFS='|' read -r prefix bindir man6dir saverdir; do
  stage="$WORK/stage${prefix//\//_}"
  if ! DESTDIR="$stage" cmake --install "$BUILD" --prefix "$prefix" >"$WORK/install.log" 2>&1; then
    fail "prefix $prefix: cmake --install failed: $(tail -5 "$WORK/install.log")"
    continue
  fi

  # Exactly these files, nothing else.
  expected=$(printf '%s\n' "$bindir/orbitane" "$man6dir/orbitane.6.gz" "$saverdir/orbitane.desktop" | sort)
  got=$(cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | sort)
  [ "$got" = "$expected" ] || fail "prefix $prefix: installed files are
$got
expected
$expected"

  bin="$stage/$bindir/orbitane"
  [ -x "$bin" ] || fail "prefix $prefix: $bindir/orbitane is not executable"
  mode=$(stat -c %a "$stage/$man6dir/orbitane.6.gz" 2>/dev/null || echo missing)
  [ "$mode" = 644 ] || fail "prefix $prefix: manual page has mode $mode, expected 644"
  mode=$(stat -c %a "$stage/$saverdir/orbitane.desktop" 2>/dev/null || echo missing)
  [ "$mode" = 644 ] || fail "prefix $prefix: desktop entry has mode $mode, expected 644"

  # The installed program is the one built: it runs and knows its version.
  out=$(env -u DISPLAY "$bin" -version 2>&1) || fail "prefix $prefix: installed orbitane -version failed"
  [ "$out" = "orbitane $want_version" ] || fail "prefix $prefix: installed orbitane -version printed '$out'"

  # The manual page is the source page, compressed without a name or time
  # stamp (so the package is reproducible), and man reads it without warnings.
  if ! gzip -t "$stage/$man6dir/orbitane.6.gz" 2>/dev/null; then
    fail "prefix $prefix: orbitane.6.gz is not gzip data"
  else
    gunzip -c "$stage/$man6dir/orbitane.6.gz" | cmp -s - "$SRC_MAN" ||
      fail "prefix $prefix: installed manual page differs from man/orbitane.6"
    # gzip header: byte 3 holds the flags (0x08: a file name follows),
    # bytes 4-7 the modification time.
    flags=$(od -An -tu1 -j3 -N1 "$stage/$man6dir/orbitane.6.gz" | tr -d ' ')
    (((flags & 8) == 0)) || fail "prefix $prefix: orbitane.6.gz records the file name"
    mtime=$(od -An -tu4 -j4 -N4 "$stage/$man6dir/orbitane.6.gz" | tr -d ' ')
    [ "$mtime" = 0 ] || fail "prefix $prefix: orbitane.6.gz records a time stamp ($mtime)"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$stage/$man6dir/orbitane.6.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "prefix $prefix: man -l warns: $warnings"
  fi

  # The desktop entry is the source entry, and it is valid.
  entry="$stage/$saverdir/orbitane.desktop"
  cmp -s "$entry" "$SRC_DESKTOP" || fail "prefix $prefix: installed desktop entry differs from data/orbitane.desktop"
  if ! report=$(desktop-file-validate --no-hints "$entry" 2>&1) || [ -n "$report" ]; then
    fail "prefix $prefix: desktop-file-validate: $report"
  fi
done <<'CASES'
/usr|usr/bin|usr/share/man/man6|usr/share/applications/screensavers
/usr/local|usr/local/bin|usr/local/share/man/man6|usr/local/share/applications/screensavers
/opt/orbitane|opt/orbitane/bin|opt/orbitane/share/man/man6|opt/orbitane/share/applications/screensavers
CASES

# What screensaver dialogs rely on in the entry. Columns: key, then the value
# it must have exactly.
while IFS='|' read -r key want; do
  got=$(value "$key" "$SRC_DESKTOP")
  [ "$got" = "$want" ] || fail "desktop entry: $key is '$got', expected '$want'"
done <<'CASES'
Type|Application
Exec|orbitane -root
TryExec|orbitane
Name|Orbitane
CASES
[ -n "$(value Comment "$SRC_DESKTOP")" ] || fail "desktop entry: no Comment"
[[ ";$(value Categories "$SRC_DESKTOP")" == *";Screensaver;"* ]] ||
  fail "desktop entry: Categories does not hold Screensaver"
[ -n "$(value OnlyShowIn "$SRC_DESKTOP")" ] || fail "desktop entry: no OnlyShowIn"

# The program that Exec and TryExec name is the one the install puts in bin/.
exec_prog=$(value Exec "$SRC_DESKTOP" | cut -d' ' -f1)
[ -x "$WORK/stage_usr/usr/bin/$exec_prog" ] || fail "desktop entry: Exec names '$exec_prog', not installed in bin/"

# The validator does enforce the rule for the reserved category: without
# OnlyShowIn the same entry is refused, so the check above can fail.
grep -v '^OnlyShowIn=' "$SRC_DESKTOP" >"$WORK/no-onlyshowin.desktop"
if desktop-file-validate --no-hints "$WORK/no-onlyshowin.desktop" >"$WORK/validate.out" 2>&1; then
  fail "desktop-file-validate accepted the entry without OnlyShowIn"
fi
grep -q 'Screensaver' "$WORK/validate.out" ||
  fail "desktop-file-validate refused the entry without OnlyShowIn for another reason: $(cat "$WORK/validate.out")"

finish
