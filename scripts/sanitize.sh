#!/usr/bin/env bash
# The test suite under the sanitizers, in two steps; both must pass clean.
#  1. AddressSanitizer + UndefinedBehaviorSanitizer (with LeakSanitizer): the whole suite, built into
#     ${ASAN_BUILD_DIR:-build-asan}. Undefined behaviour stops the test that meets it.
#  2. ThreadSanitizer: the tests labelled "reading" (the reading operations, their controllers and the
#     device libraries: the code that runs on more than one thread), built into
#     ${TSAN_BUILD_DIR:-build-tsan} and run ${TSAN_ROUNDS:-3} times, since a race shows only when the threads
#     happen to meet.
# Suppressions live in scripts/sanitizers/, each with the reason it is a false positive outside our code.
#   bash scripts/sanitize.sh [all]          (both steps)
#   bash scripts/sanitize.sh asan|tsan      (one step)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
step=${1:-all}
case "$step" in all | asan | tsan) ;; *) echo "sanitize.sh: unknown step '$step' (all, asan or tsan)" >&2; exit 1 ;; esac
supp="$here/scripts/sanitizers"
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# -O1 with line tables only: reports still name function, file and line, and a file compiles with the
# sanitizers in about half the processor time it takes at -O2 with full debug information, which CI's hour
# on two cores needs.
# scripts/soak.sh configures build-asan the same way, so that the two share it.
optimise=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

bash "$here/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
failed=0

if [ "$step" = all ] || [ "$step" = asan ]; then
    build=${ASAN_BUILD_DIR:-$here/build-asan}
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite ($build)"
    cmake -S "$here" -B "$build" -G Ninja "${optimise[@]}" -DTV_SANITIZE=ON \
        -DTV_BUILD_BENCHMARKS=OFF -DTV_WERROR=ON "${launcher[@]}" > /dev/null
    cmake --build "$build" -j "$jobs"
    ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1" \
    LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp" \
        ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 || failed=1
fi

if [ "$step" = all ] || [ "$step" = tsan ]; then
    build=${TSAN_BUILD_DIR:-$here/build-tsan}
    rounds=${TSAN_ROUNDS:-3}
    echo "== ThreadSanitizer: the tests labelled reading, $rounds rounds ($build)"
    cmake -S "$here" -B "$build" -G Ninja "${optimise[@]}" -DTV_SANITIZE_THREAD=ON \
        -DTV_BUILD_BENCHMARKS=OFF -DTV_WERROR=ON "${launcher[@]}" > /dev/null
    # tv_tests_reading builds every test binary labelled reading (cmake/ProjectOptions.cmake).
    cmake --build "$build" -j "$jobs" --target tv_tests_reading
    # The longest history, so that both stacks of a report are restored and a suppression can match them.
    export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=0:exitcode=66:second_deadlock_stack=1:history_size=7"
    # Tests that build windows draw the window background, which Qt splits over its own pooled threads;
    # with two of them Qt's pool bookkeeping passes between them through its own lock, at an address in
    # libQt6Core that has no symbol to name in a suppression. On one processor Qt starts one pooled
    # thread. ThreadSanitizer finds races by ordering, not by chance meetings, so ours are still seen.
    one_cpu=()
    command -v taskset > /dev/null && one_cpu=(taskset -c "$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')")
    logs="$build/tsan-logs"
    mkdir -p "$logs"
    # Test by test, as ctest runs them; a label that matches no test fails, so that a set shrunk to nothing
    # cannot pass clean.
    tests=(ctest --test-dir "$build" --no-tests=error --output-on-failure -j "$jobs" -L '^reading$')
    for round in $(seq 1 "$rounds"); do
        for group in threads windows; do
            log="$logs/reading-$group.$round.log"
            if [ "$group" = threads ]; then
                run=("${tests[@]}" -LE '^window$')
            else
                run=("${one_cpu[@]}" "${tests[@]}" -L '^window$')
            fi
            if "${run[@]}" > "$log" 2>&1; then
                echo "tsan round $round: reading tests ($group): clean"
            else
                echo "tsan round $round: reading tests ($group): FAILED, see $log" >&2
                grep -m 5 -E 'WARNING: ThreadSanitizer|SUMMARY: ThreadSanitizer|\*\*\*(Failed|Timeout|Exception)' \
                    "$log" >&2 || true
                failed=1
            fi
        done
    done
fi

if [ "$failed" -ne 0 ]; then
    echo "sanitize.sh: FAILED" >&2
    exit 1
fi
echo "sanitize.sh: clean"
