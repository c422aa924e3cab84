#!/usr/bin/env bash
# Formats our own C and C++ sources with the repository's .clang-format.
#   tools/format.sh           rewrites every tracked source file in place
#   tools/format.sh --check   changes nothing; lists the files that are not formatted, exit 1 if any
#   tools/format.sh FILE...   only these files (tracked or not)
# Only files git tracks are taken by default, so build trees and generated files are never touched.
# Tables aligned by hand stay as they are inside // clang-format off / on.
set -euo pipefail
cd "$(dirname "$0")/.."

FORMAT=${CLANG_FORMAT:-clang-format}
if ! command -v "$FORMAT" >/dev/null; then
  echo "format.sh: $FORMAT not found (Debian package clang-format, or set CLANG_FORMAT)" >&2
  exit 2
fi
if [ ! -f .clang-format ]; then
  echo "format.sh: no .clang-format at the repository root" >&2
  exit 2
fi

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi

files=()
if [ $# -gt 0 ]; then
  files=("$@")
else
  while IFS= read -r -d '' f; do files+=("$f"); done \
    < <(git ls-files -z -- '*.cpp' '*.cc' '*.c' '*.h' '*.hpp')
fi
[ ${#files[@]} -gt 0 ] || exit 0

if [ $check -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$FORMAT" -i --style=file
  exit 0
fi

status=0
for f in "${files[@]}"; do
  if ! "$FORMAT" --style=file "$f" | cmp -s - "$f"; then
    echo "$f"
    status=1
  fi
done
exit $status
