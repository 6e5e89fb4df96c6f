#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (address and undefined-behaviour sanitizers) into
# ${FUZZ_BUILD_DIR:-build-fuzz} and runs each for SECONDS (default 60) over its seed corpus, one after the
# other. Prints one line per target, "NAME: N runs, K crashes", and exits non-zero when any target crashed,
# hung, leaked or ran out of memory; the input that did it is kept in the build folder's artifacts/.
#   bash scripts/fuzz.sh [SECONDS]
# FUZZ_TARGETS="fuzz_plist fuzz_card_deck" runs only those. FUZZ_TIMEOUT (default 10) is the seconds one
# input may take before it counts as a hang: libFuzzer measures it on the wall clock, so a run under
# nice on a busy machine needs a longer one (there, an input that needs a tenth of a second of processor
# time can wait more than 10 s for it). The seed corpora in fuzz/corpus stay as they are: what a run
# discovers goes to the build folder's corpus/ and is reused by the next run there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
case "$seconds" in '' | *[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number, not '$seconds'" >&2; exit 1 ;; esac
build=${FUZZ_BUILD_DIR:-$here/build-fuzz}
timeout=${FUZZ_TIMEOUT:-10}
case "$timeout" in '' | *[!0-9]* | 0) echo "fuzz.sh: FUZZ_TIMEOUT must be a whole number of seconds from 1, not '$timeout'" >&2; exit 1 ;; esac

# clang and its libFuzzer runtime, besides what the ordinary build needs.
need=(clang)
[ -e /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a ] ||
    compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' > /dev/null ||
    need+=(libclang-rt-14-dev)
bash "$here/scripts/install-deps.sh" "${need[@]}"

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTV_FUZZ=ON -DTV_BUILD_TESTS=OFF -DTV_BUILD_BENCHMARKS=OFF -DTV_WERROR=ON "${launcher[@]}" > "$build/configure.log" ||
    { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target fuzz_targets -j "$(( $(nproc) < 2 ? $(nproc) : 2 ))"

mapfile -t targets < "$build/fuzz/targets.txt"
[ -n "${FUZZ_TARGETS:-}" ] && read -r -a targets <<< "$FUZZ_TARGETS"

# The address sanitizer keeps freed memory in a quarantine of 256 MB by default, so that a run's
# allocations land on fresh pages over and over: fuzz_tape_decoder spent half its time in page faults.
# 16 MB still holds far more than one input frees, so a use after free within an input is still caught.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"

mkdir -p "$build/artifacts" "$build/logs"
# Inputs kept for a fault: a crash (or a broken property), a leak, a hang or running out of memory. An
# input libFuzzer keeps as merely slow ("slow-unit-") is no fault: under nice on a busy machine any input
# can be starved past its threshold.
faults() { find "$build/artifacts" \( -name "$1-crash-*" -o -name "$1-leak-*" -o -name "$1-timeout-*" -o -name "$1-oom-*" \) | wc -l; }
failed=0
for name in "${targets[@]}"; do
    [ -n "$name" ] || continue
    bin="$build/fuzz/$name"
    [ -x "$bin" ] || { echo "$name: not built" >&2; failed=1; continue; }
    work="$build/corpus/$name"
    mkdir -p "$work"
    log="$build/logs/$name.log"
    before=$(faults "$name")
    # A hang is an input that takes over FUZZ_TIMEOUT s; 2 GB of memory is far beyond any table or deck.
    set +e
    "$bin" "$work" "$here/fuzz/corpus/$name" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
        -max_len=16384 -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" > "$log" 2>&1
    status=$?
    set -e
    runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
    [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -n 1)
    crashes=$(( $(faults "$name") - before ))
    # A run that stopped with an error but left no input behind still counts as one crash.
    if [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ]; then crashes=1; fi
    echo "$name: ${runs:-0} runs, $crashes crashes"
    if [ "$crashes" -ne 0 ]; then
        failed=1
        grep -m 1 -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|fuzz: property broken)' "$log" >&2 || true
        echo "  log: $log" >&2
    fi
done
exit "$failed"
