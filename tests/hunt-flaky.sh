#!/usr/bin/env bash
# Hunts tests that fail only now and then, as a newcomer's first ./test.sh on
# a busy machine would meet them: builds the suite as test.sh does, keeps
# every core busy with spinning shells (ended by this script), runs the whole
# suite several times over in parallel, and prints each test that failed with
# how many of the passes it failed in. Run ./test.sh once first: it installs
# what the suite needs.
#   tests/hunt-flaky.sh [--sanitize] [--passes N] [-j J] [--load W]
#                       [--build DIR] [-- more ctest arguments, e.g. -R GSocket]
#   --sanitize  the ASan+UBSan configuration and its options, as test.sh --sanitize
#   --passes N  whole passes over the suite (5); each pass runs every test once,
#               in a random order, so each test meets other neighbours
#   -j J        tests at once (twice the cores)
#   --load W    spinning shells beside the tests (one per core; 0: none)
#   --build DIR build folder (test.sh's: build, or build-sanitize)
# Each pass's log is kept in ${TMPDIR:-/tmp}/hunt-<config>-<pass>.log; ctest
# prints the output of every failed test there. Exits 1 when a test failed.
# Mend a test found here by waiting on the event it needs, never by a longer
# sleep or by trying the assertion again.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=release passes=5 jobs=$(($(nproc) * 2)) load=$(nproc) build=""
while (($#)); do
  case "$1" in
    --sanitize) mode=sanitize ;;
    --passes) passes=$2; shift ;;
    -j) jobs=$2; shift ;;
    --load) load=$2; shift ;;
    --build) build=$2; shift ;;
    --) shift; break ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d' >&2; exit 2 ;;
  esac
  shift
done

if [[ $mode == sanitize ]]; then
  build=${build:-build-sanitize}
  [[ -f $build/CMakeCache.txt ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTAVDJ_WERROR=ON \
    -DTAVDJ_SANITIZE=ON -DTAVDJ_FUZZ=ON -DTAVDJ_BENCH=OFF >/dev/null
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  build=${build:-build}
  [[ -f $build/CMakeCache.txt ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVDJ_WERROR=ON >/dev/null
fi
cmake --build "$build" -j "$(nproc)"

spinners=()
trap '((${#spinners[@]})) && kill "${spinners[@]}" 2>/dev/null; true' EXIT
for ((i = 0; i < load; ++i)); do
  (while :; do :; done) &
  spinners+=($!)
done

logs=${TMPDIR:-/tmp}/hunt-$mode
failed=()
for ((pass = 1; pass <= passes; ++pass)); do
  log=$logs-$pass.log
  echo "pass $pass of $passes: ctest -j $jobs beside $load spinning shells, log $log"
  (cd "$build" && ctest --output-on-failure --schedule-random -j "$jobs" --timeout 900 "$@") >"$log" 2>&1 || true
  grep -E '^[0-9]+% tests passed' "$log" || { echo "ctest did not finish; see $log"; exit 1; }
  # ctest's closing list: "<tab> 12 - Suite.Test (Failed)".
  mapfile -t -O "${#failed[@]}" failed < <(sed -n '/^The following tests FAILED:/,$s/^\s*[0-9]\+ - \(.*\) (.*$/\1/p' "$log")
done

if ((${#failed[@]} == 0)); then
  echo "no test failed in $passes passes"
  exit 0
fi
echo "failed (passes it failed in, test):"
printf '%s\n' "${failed[@]}" | sort | uniq -c | sort -rn
exit 1
