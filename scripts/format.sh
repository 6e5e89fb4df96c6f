#!/usr/bin/env bash
# Formats the C++ sources of the tree by .clang-format, or with --check lists the files that differ from it
# and exits 1 without touching them. Only files git knows are considered, so build folders never count.
#   bash scripts/format.sh [--check]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
check=0
case "${1:-}" in
'') ;;
--check) check=1 ;;
*) echo "usage: bash scripts/format.sh [--check]" >&2; exit 1 ;;
esac
bash "$here/scripts/install-deps.sh" clang-format
cd "$here"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "$check" -eq 0 ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
bad=0
for f in "${files[@]}"; do
    if ! clang-format "$f" | cmp -s - "$f"; then
        echo "format.sh: $f differs from .clang-format (bash scripts/format.sh formats it)" >&2
        bad=1
    fi
done
exit "$bad"
