#!/usr/bin/env bash
# Static checks of the files git tracks; tools/test.sh runs it as a stage.
#   - shellcheck on every shell script (a .sh name, or a sh or bash
#     shebang), following the files each one sources (-x, looked for next to
#     the script first), at every severity. A finding that is not a fault is
#     disabled on the line above it, and the directive gives its reason on
#     the same line ("# shellcheck disable=SC2086 # the options are words");
#     a directive without a reason counts as a finding too.
#   - clang-format with the repository's .clang-format on every C and C++
#     file: the file must be as clang-format would write it.
# Prints every finding and exits non-zero if there was any.
set -euo pipefail
cd "$(dirname "$0")/.."

failed=()

# shell_scripts: the tracked shell scripts, one a line.
shell_scripts() {
  local f
  while IFS= read -r -d '' f; do
    if [[ $f == *.sh ]]; then
      echo "$f"
    elif [ -f "$f" ] && head -n 1 "$f" | grep -Eq '^#!.*[/ ](ba)?sh([[:space:]]|$)'; then
      echo "$f"
    fi
  done < <(git ls-files -z)
}

for tool in shellcheck clang-format; do
  command -v "$tool" >/dev/null || { echo "lint: $tool is not installed (tools/lib.sh installs it)" >&2; exit 1; }
done

mapfile -t scripts < <(shell_scripts)
echo "shellcheck: ${#scripts[@]} scripts"
shellcheck -x -P SCRIPTDIR "${scripts[@]}" || failed+=(shellcheck)
# A directive's reason is a second comment on its line.
if grep -nE '#[[:space:]]*shellcheck[[:space:]]+disable=' "${scripts[@]}" |
  grep -vE 'disable=[A-Z0-9,]+[[:space:]]+#[[:space:]]*[^[:space:]]'; then
  echo "shellcheck directives above without a reason on their line" >&2
  failed+=("shellcheck reasons")
fi

mapfile -t sources < <(git ls-files '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}" || failed+=(clang-format)

if [ ${#failed[@]} -ne 0 ]; then
  echo "lint failed: ${failed[*]}" >&2
  exit 1
fi
echo "lint clean"
