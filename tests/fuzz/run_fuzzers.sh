#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each of them for a while.
#
#   tests/fuzz/run_fuzzers.sh [--seconds N] [--build-only | --no-build] [BUILD_DIR [TARGET...]]
#
# BUILD_DIR defaults to build-fuzz in the repository; the targets are
# config_file, drop_file, door32_file, bbsdev_file, chain_dorinfo, caller_line, user_data, local_console,
# field_editor and watch_messages (all by default); N defaults to 300 seconds
# per target. The seeds under tests/fuzz/corpus/<target> are read, never written: what a run finds goes to
# BUILD_DIR/corpus/<target>, and a crashing input to BUILD_DIR/artifacts/.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
seconds=300
build=1
run=1
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds=$2; shift 2 ;;
        --build-only) run=0; shift ;;
        --no-build) build=0; shift ;;
        -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
        *) break ;;
    esac
done
dir=${1:-$repo/build-fuzz}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] &&
    targets=(config_file drop_file door32_file bbsdev_file chain_dorinfo caller_line user_data local_console field_editor watch_messages)

if [ $build -eq 1 ]; then
    mkdir -p "$dir"
    if ! { CXX=${CXX_FUZZ:-clang++} cmake -S "$repo" -B "$dir" -DQUILL_FUZZ=ON -DQUILL_SANITIZE=ON \
               -DQUILL_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
           cmake --build "$dir" --target quill_fuzzers -j"$(nproc)"; } >"$dir/build.log" 2>&1; then
        tail -40 "$dir/build.log"
        echo "building the fuzzers failed; see $dir/build.log"
        exit 1
    fi
fi
[ $run -eq 1 ] || exit 0

status=0
for target in "${targets[@]}"; do
    mkdir -p "$dir/corpus/$target" "$dir/artifacts"
    echo "== fuzz_$target for ${seconds}s"
    # -close_fd_mask=1: the door's messages for the sysop go to standard output.
    if ! "$dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
            -close_fd_mask=1 -print_final_stats=1 \
            -artifact_prefix="$dir/artifacts/$target-" \
            "$dir/corpus/$target" "$here/corpus/$target" 2>"$dir/fuzz_$target.log"; then
        status=1
        echo "fuzz_$target found a problem; see $dir/fuzz_$target.log and $dir/artifacts/"
        tail -60 "$dir/fuzz_$target.log"
    else
        grep -E "stat::number_of_executed_units|stat::new_units_added" "$dir/fuzz_$target.log" || true
    fi
done
exit $status
