#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers; any report fails the run.
#   - AddressSanitizer + UndefinedBehaviorSanitizer: every test (build-asan/);
#   - ThreadSanitizer: the tests that start threads (build-tsan/): the searches, the
#     subproblem optimiser, the learner, the post refinement and the program tests.
# Both builds use g++ at -O1 with line tables, which keeps them quick to build and run.
set -euo pipefail
cd "$(dirname "$0")/.."

flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1")
ctest_args=(--no-tests=error --output-on-failure -j2 --timeout 1800)

cmake -S . -B build-asan "${flags[@]}" -DTARVEL_SANITIZE=address,undefined > /dev/null
cmake --build build-asan -j2
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan "${ctest_args[@]}"

# The test files whose code runs on several threads.
threaded='/(base/(parallel|log|thread_start)|lattice/(top_k_search|search_executors)|train/fit|learner/(exact_search|main_loop|'
threaded+='rule_search|sampling)|heuristic/[a-z_]+|post/refine|cmd/[a-z_]+)_test[.]cc$'
cmake -S . -B build-tsan "${flags[@]}" -DTARVEL_SANITIZE=thread "-DTARVEL_TEST_FILES=$threaded" \
  > /dev/null
cmake --build build-tsan -j2
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan "${ctest_args[@]}"
