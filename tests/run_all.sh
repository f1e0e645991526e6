#!/usr/bin/env bash
# Builds the door and runs every test: the unit and end-to-end suite through
# CTest, then each extra stage under tests/ci/stage_*.sh (sanitizers,
# fuzzing, packaging...) in name order. Ends with each stage's time and one
# summary line.
#
# PARLIX_STAGES=main runs the main suite alone (the fresh-root stage's run
# of the README's second command, whose other stages could not differ).
set -u
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
passed=0
failed=0
failures=""
times=""
started_all=$SECONDS

stage() {
    local name=$1
    shift
    echo "=== stage: $name"
    local started=$SECONDS
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failures="$failures $name"
    fi
    times="$times$(printf '%-18s %5d s' "$name" $((SECONDS - started)))\n"
}

main_suite() {
    cmake --preset dev &&
        cmake --build --preset dev -j "$jobs" &&
        ctest --preset dev -j "$jobs"
}

stage main main_suite
only_main=0
[ "${PARLIX_STAGES:-all}" = main ] && only_main=1
for script in tests/ci/stage_*.sh; do
    [ "$only_main" = 1 ] && break
    [ -e "$script" ] || continue
    name=$(basename "$script" .sh)
    stage "${name#stage_}" bash "$script"
done

echo "=== stage times"
printf '%b' "$times"
printf '%-18s %5d s\n' total $((SECONDS - started_all))
[ -n "$failures" ] && echo "failed stages:$failures"
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
