#!/usr/bin/env bash
# The fault soak: RUNS simulated readings of each medium (default 1000) by tarvel-cli read and
# zazozid-cli read, built with AddressSanitizer + UBSan into ${ASAN_BUILD_DIR:-build-asan}, under random
# board faults, paces and Ctrl-C; each capture is checked against its medium (tools/soak.py).
#   bash scripts/soak.sh [RUNS]
# SOAK_SEED=N repeats a soak; SOAK_JOBS (default 2) readings run at once. Exits non-zero on any loss,
# duplicate, invented frame or card, hang or crash; the failed runs are kept in a folder it names.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-1000}
case "$runs" in '' | *[!0-9]*) echo "soak.sh: RUNS must be a whole number, not '$runs'" >&2; exit 1 ;; esac
build=${ASAN_BUILD_DIR:-$here/build-asan}
supp="$here/scripts/sanitizers"

bash "$here/scripts/install-deps.sh" python3
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Configured as scripts/sanitize.sh configures it, so that the two share the folder.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DTV_SANITIZE=ON -DTV_BUILD_BENCHMARKS=OFF \
    "${launcher[@]}" > /dev/null
cmake --build "$build" -j "$(( $(nproc) < 2 ? $(nproc) : 2 ))" --target tarvel-cli zazozid-cli

find_bin() { find "$build" -type f -name "$1" -perm -u+x | head -n 1; }
tarvel=$(find_bin tarvel-cli)
zazozid=$(find_bin zazozid-cli)
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
seed=()
[ -n "${SOAK_SEED:-}" ] && seed=(--seed "$SOAK_SEED")
exec python3 "$here/tools/soak.py" --tarvel-cli "$tarvel" --zazozid-cli "$zazozid" --runs "$runs" \
    --jobs "${SOAK_JOBS:-2}" "${seed[@]}"
