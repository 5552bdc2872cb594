#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default
# 10), starting from the seed corpora under tests/fuzz/corpus. New inputs go
# to a scratch corpus, so the committed seeds never change. Exits non-zero
# when a target finds a crash, a leak or undefined behaviour.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
build=build-fuzz
jobs=$(nproc)

if ! command -v clang++ >/dev/null; then
    echo "clang++ not found: fuzzers skipped" >&2
    exit 0
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -DQUILL_FUZZ=ON -DQUILL_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs" --target fuzzers >/dev/null

status=0
for seeds in tests/fuzz/corpus/*/; do
    target=$(basename "$seeds")
    scratch=$(mktemp -d)
    echo "fuzzing $target for ${seconds}s"
    if ! "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -close_fd_mask=1 -print_final_stats=0 -artifact_prefix="$build/$target-" \
            "$scratch" "$seeds" 2>"$build/$target.log"; then
        echo "$target failed; see $build/$target.log" >&2
        tail -40 "$build/$target.log" >&2
        status=1
    fi
    rm -rf "$scratch"
done
[ $status -eq 0 ] && echo "fuzzers: nothing found"
exit $status
