# Shared by the run-*-fuzz scripts, which set `target` (its source is tests/fuzz/{target}_fuzz.cpp),
# `sources` (our files it needs), optionally `extra_flags` and `max_len`, then source this file:
# it builds the target and runs it under libFuzzer with ASan and UBSan, passing on the scripts'
# arguments ([seconds] [extra libFuzzer flags...]).
#
# The code needs C++23 library features that clang 14 cannot compile against libstdc++ 12, so g++
# compiles it. g++ only offers the trace-pc hook, which this libFuzzer no longer takes; the hook is
# renamed in our objects and fed into libFuzzer's 8-bit counters by gcc_coverage.cpp instead.

secs=${1:-60}
shift || true
out="$root/build/fuzz/$target"
mkdir -p "$out/corpus" "$out/obj"
cp -n "$root/tests/fuzz/seeds/$target"/* "$out/corpus/" 2>/dev/null || true

engine=$(ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null | tail -1)
[ -n "$engine" ] || { echo "$(basename "$0"): libFuzzer (clang) is not installed" >&2; exit 1; }

extra_flags=("${extra_flags[@]}")
flags=(-std=c++23 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer -I"$root/src" "${extra_flags[@]}")
objects=()
for source in "${sources[@]}"; do
  relative=${source#"$root"/src/}
  object="$out/obj/${relative//\//_}.o"
  g++ "${flags[@]}" -fsanitize-coverage=trace-pc,trace-cmp -c "$source" -o "$object"
  objcopy --redefine-sym __sanitizer_cov_trace_pc=sondrel_fuzz_trace_pc "$object"
  objects+=("$object")
done
g++ "${flags[@]}" "$root/tests/fuzz/${target}_fuzz.cpp" "$root/tests/fuzz/gcc_coverage.cpp" \
    "${objects[@]}" "$engine" -lfmt -lpthread -o "$out/${target}_fuzz"
# A sanitizer's report stops the run through abort(), so that libFuzzer keeps the input.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:abort_on_error=1}
dictionary=()
[ -f "$root/tests/fuzz/$target.dict" ] && dictionary=(-dict="$root/tests/fuzz/$target.dict")
"$out/${target}_fuzz" "$out/corpus" -max_total_time="$secs" -max_len="${max_len:-65536}" \
    -timeout=10 -rss_limit_mb=4096 -use_value_profile=1 -artifact_prefix="$out/" \
    "${dictionary[@]}" "$@"
