#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while, keeping what they learn in
# build/fuzz/corpus-<target>. Usage: fuzz/run.sh [seconds per target] [target...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-300}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(load migrate parsers journal)

command -v clang++ >/dev/null || { echo "clang++ is needed to build the fuzz targets" >&2; exit 1; }
cmake -S "$here" -B "$root/build/fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/fuzz" -j2

for target in "${targets[@]}"; do
    work="$root/build/fuzz/corpus-$target"
    mkdir -p "$work" "$root/build/fuzz/crashes"
    "$root/build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -max_len=8192 \
        -dict="$here/$target.dict" -artifact_prefix="$root/build/fuzz/crashes/$target-" "$work" "$here/corpus/$target"
done
