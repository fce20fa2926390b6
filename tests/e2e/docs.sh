#!/usr/bin/env bash
# The manual page and the program agree: the page is clean for two
# formatters, it has the sections a user looks for, it lists exactly the
# options -help lists (the usage text and the parser come from one table),
# each of them is accepted with one dash and with two, the resource defaults
# it gives are the program's, and -version prints the project's version.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

MAN="$ORBITANE_SOURCE_DIR/man/orbitane.6"
want_version=$(sed -n 's/^project(orbitane VERSION \([0-9.]*\).*/\1/p' "$ORBITANE_SOURCE_DIR/CMakeLists.txt")
[ -n "$want_version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }

# lint PAGE: everything the formatters say about PAGE; empty when clean.
lint() {
  mandoc -T lint -W style "$1" 2>&1 || true
  groff -ww -z -man "$1" 2>&1 || true
  { LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" >/dev/null || true; } 2>&1
}
report=$(lint "$MAN")
[ -z "$report" ] || fail "manual page is not clean:
$report"
# The linters do report faults: each broken copy of the page must draw a
# complaint. Columns: what is broken, then a sed script that breaks it.
while IFS='|' read -r what script; do
  sed "$script" "$MAN" >"$WORK/broken.6"
  [ -n "$(lint "$WORK/broken.6")" ] || fail "lint does not notice $what"
done <<'CASES'
an unknown macro|/^\.SH OPTIONS/a .XQ nothing
an unknown special character|s/^Pause after each frame/\\(zzPause after each frame/
a missing title|/^\.TH/d
CASES

# section NAME: the source lines of section NAME, without the .SH line.
section() {
  awk -v want=".SH $1" '
    /^\.SH / { inside = ($0 == want || $0 == want " " || $0 == ".SH \"" substr(want, 5) "\""); next }
    inside { print }
  ' "$MAN"
}

for name in NAME SYNOPSIS DESCRIPTION OPTIONS "X RESOURCES" "KEYS AND MOUSE" "HANDING IT A WINDOW" \
  "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  [ -n "$(section "$name")" ] || fail "manual page has no section $name"
done
grep -q '^\.TH ORBITANE 6 ' "$MAN" || fail "manual page is not titled ORBITANE in section 6"
grep -q "^\\.TH .*\"orbitane $want_version\"" "$MAN" || fail "manual page does not carry version $want_version"

# Option names: from -help, from the tagged entries of OPTIONS, from SYNOPSIS.
rc=0
env -u DISPLAY "$ORBITANE" -help >"$WORK/help" 2>"$WORK/help.err" || rc=$?
{ [ "$rc" = 0 ] && [ ! -s "$WORK/help.err" ]; } || fail "-help: status $rc, stderr: $(cat "$WORK/help.err")"
help_opts=$(sed -n 's/^  *-\([a-z][a-z0-9-]*\).*/\1/p' "$WORK/help" | sort)
man_opts=$(section OPTIONS | awk 'prev == ".TP" {print} {prev = $0}' |
  sed -n 's/^\.BI\{0,1\} \\-\([a-z0-9\\-]*\).*/\1/p' | sed 's/\\-/-/g' | sort)
synopsis_opts=$(section SYNOPSIS | sed -n 's/^\.\(RB \[\|B\) \\-\([a-z0-9\\-]*\).*/\2/p' | sed 's/\\-/-/g' | sort -u)
[ "$(wc -l <<<"$help_opts")" -ge 5 ] || fail "found hardly any options in -help: $help_opts"
[ "$help_opts" = "$man_opts" ] || fail "-help and the OPTIONS section differ:
$(diff <(echo "$help_opts") <(echo "$man_opts"))"
[ "$help_opts" = "$synopsis_opts" ] || fail "-help and the SYNOPSIS differ:
$(diff <(echo "$help_opts") <(echo "$synopsis_opts"))"
# The options that work on X11 alone: tagged [X11] in -help, and entries of
# OPTIONS with a line that begins "Only on X11".
help_x11=$(sed -n 's/^  *-\([a-z][a-z0-9-]*\) .*\[X11\].*/\1/p' "$WORK/help" | sort)
man_x11=$(section OPTIONS | awk 'prev == ".TP" {opt = $0} /^Only on X11/ {print opt} {prev = $0}' |
  sed -n 's/^\.BI\{0,1\} \\-\([a-z0-9\\-]*\).*/\1/p' | sed 's/\\-/-/g' | sort)
[ "$(wc -l <<<"$help_x11")" -ge 3 ] || fail "found hardly any X11 options in -help: $help_x11"
[ "$help_x11" = "$man_x11" ] || fail "-help and OPTIONS differ on the options of X11 alone:
$(diff <(echo "$help_x11") <(echo "$man_x11"))"

# Every listed option is accepted, with one dash and with two; options that
# take a value get a valid one chosen by the placeholder -help shows. With
# -help last the program parses everything and then only prints the usage.
# Columns: placeholder, a valid value.
declare -A sample=()
while IFS='|' read -r placeholder value; do sample[$placeholder]=$value; done <<'CASES'
NAME|saver
RESOURCE|*delay: 1000
TEXT|A title
VISUAL|TrueColor
WxH+X+Y|320x200+10+10
ID|0x200007
USEC|1000
N|3
MODE|pause
CASES
while read -r line; do
  read -r opt placeholder _ <<<"$line"
  argv=("$opt")
  if [[ $placeholder =~ ^[A-Z][A-Za-z+]*$ ]]; then
    if [ -z "${sample[$placeholder]:-}" ]; then
      fail "$opt: no sample value for the placeholder $placeholder"
      continue
    fi
    argv+=("${sample[$placeholder]}")
  fi
  for dashes in "" "-"; do
    rc=0
    env -u DISPLAY "$ORBITANE" "$dashes${argv[0]}" "${argv[@]:1}" -help >"$WORK/out" 2>"$WORK/err" || rc=$?
    { [ "$rc" = 0 ] && grep -q '^Usage:' "$WORK/out"; } ||
      fail "'$dashes${argv[*]} -help': status $rc, $(head -1 "$WORK/err")"
  done
done < <(grep -E '^ +-[a-z]' "$WORK/help")
# ... and the probe can fail: a name that is not an option is refused.
rc=0
env -u DISPLAY "$ORBITANE" -no-such-option -help >/dev/null 2>&1 || rc=$?
[ "$rc" = 1 ] || fail "-no-such-option was not refused (status $rc)"

# Defaults: each one -help shows is the one the OPTIONS entry gives.
while IFS='|' read -r opt value; do
  entry=$(section OPTIONS | awk -v tag="\\\\-${opt//-/\\\\-}" '
    prev == ".TP" { split($0, w, " "); inside = (w[2] == tag) }
    inside { print } { prev = $0 }')
  grep -qF "$value" <<<"$entry" || fail "OPTIONS entry of -$opt does not give the default $value"
done < <(sed -n 's/^  *-\([a-z-]*\) .*(default: \([^)]*\)).*/\1|\2/p' "$WORK/help" | grep -v '\$')

# Resources: the module's defaults, as the platform layer hands them to the
# host, appear in X RESOURCES with the same value; so do the host's own.
resources=$(section "X RESOURCES")
defaults=$(sed -n 's/^ *"\*\([A-Za-z]*\):\(\\t\| \)*\([^ \\]*\).*/\1|\3/p' \
  "$ORBITANE_SOURCE_DIR/hacks/glx/scrnsave_platform.cpp")
[ "$(wc -l <<<"$defaults")" -ge 4 ] || fail "found too few module defaults: $defaults"
check_resource() { # NAME DEFAULT
  local cls="${1^}"
  entry=$(awk -v head=".BR $1 \" (class \" $cls )" '
    /^\.TP/ { inside = 0; next } $0 == head { inside = 1 } inside { print }' <<<"$resources")
  if [ -z "$entry" ]; then
    fail "X RESOURCES has no entry '$1 (class $cls)'"
  elif ! grep -qF "Default: $2." <<<"$entry"; then
    fail "X RESOURCES: $1 does not give the default $2"
  fi
}
while IFS='|' read -r name value; do check_resource "$name" "$value"; done <<<"$defaults"
# The host's resources. Columns: resource, default.
while IFS='|' read -r name value; do check_resource "$name" "$value"; done <<'CASES'
doFPS|False
geometry|600x480
root|False
windowID|none
dual|False
title|the name
synchronous|False
visualID|none
untilInput|False
CASES

# The quit keys that -help names are in KEYS AND MOUSE.
keys_line=$(grep '^Keys' "$WORK/help" || true)
[ -n "$keys_line" ] || fail "-help names no keys"
read -ra keys <<<"$(sed 's/^[^:]*://; s/,/ /g; s/\bor\b/ /g; s/quit\.//' <<<"$keys_line")"
for key in "${keys[@]}"; do
  section "KEYS AND MOUSE" | sed 's/\\-/-/g' | grep -qF "$key" || fail "KEYS AND MOUSE does not name $key"
done

# The example command lines of the manual page and the README parse: run with
# -help appended, each prints the usage with status 0.
examples=$( (section EXAMPLES | sed -n 's/^\.B orbitane\( \|$\)/orbitane\1/p' | sed 's/\\-/-/g'
  sed -n 's/^build\/orbitane\( \|$\)/orbitane\1/p' "$ORBITANE_SOURCE_DIR/README.md") |
  sed 's/ *#.*//')
[ "$(wc -l <<<"$examples")" -ge 8 ] || fail "found too few example command lines: $examples"
while read -r _ args; do
  read -ra argv <<<"$args"
  rc=0
  env -u DISPLAY "$ORBITANE" "${argv[@]}" -help >"$WORK/out" 2>"$WORK/err" || rc=$?
  [ "$rc" = 0 ] || fail "example 'orbitane $args' does not parse: $(head -1 "$WORK/err")"
done <<<"$examples"

# -version and --version: the project's version on stdout, status 0.
for opt in -version --version; do
  rc=0
  out=$(env -u DISPLAY "$ORBITANE" "$opt" 2>"$WORK/err") || rc=$?
  [ "$rc" = 0 ] || fail "$opt: status $rc"
  [ "$out" = "orbitane $want_version" ] || fail "$opt printed '$out', expected 'orbitane $want_version'"
  [ ! -s "$WORK/err" ] || fail "$opt wrote to stderr: $(cat "$WORK/err")"
done

finish
