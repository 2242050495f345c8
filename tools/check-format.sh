#!/usr/bin/env bash
# Checks every C++ file under src/, tests/, bench/ and fuzz/ against the committed
# .clang-format and names those that differ. Uses clang-format 14, the one Debian 12
# installs: other versions lay out some constructs differently.
#   tools/check-format.sh           check, name the files that differ
#   tools/check-format.sh --diff    also show how each one differs
# Mend a file with: clang-format -i <file>
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh --checks

format=clang-format-14
command -v "$format" >/dev/null || format=clang-format
version=$("$format" --version)
if [[ ! $version =~ version\ 14\. ]]; then
  echo "Needs clang-format 14, found: $version" >&2
  exit 2
fi

mapfile -t files < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
differing=()
for file in "${files[@]}"; do
  if ! "$format" --dry-run --Werror "$file" 2>/dev/null; then
    differing+=("$file")
    if [[ "${1:-}" == "--diff" ]]; then
      diff -u "$file" <("$format" "$file") || true
    fi
  fi
done

if [[ ${#differing[@]} -gt 0 ]]; then
  echo "Not formatted with the project's .clang-format (${#differing[@]} of ${#files[@]} files):"
  printf '  %s\n' "${differing[@]}"
  exit 1
fi
echo "All ${#files[@]} files follow .clang-format."
