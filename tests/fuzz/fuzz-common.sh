# Shared by the run-*-fuzz scripts, which set `target` (its source is tests/fuzz/{target}_fuzz.cpp),
# `modules` (the folders under src/ whose code it fuzzes), optionally `extra_flags` and `max_len`,
# then source this file: it builds the target and runs it under libFuzzer with ASan and UBSan,
# passing on the scripts' arguments ([seconds] [extra libFuzzer flags...]). `--build-only` as the
# first argument builds the target and stops (CI builds each target so).
#
# A target's sources are not listed by hand, where a file moved or removed went unnoticed until
# someone fuzzed again: starting from the target, each header it includes from one of its modules
# brings in the source of the same name (x.hpp: x.cpp, and the x_*.cpp holding more of its code),
# whose own includes are followed in turn. The objects go into an archive, so that the link takes
# only those the target reaches; the rest may call into code that is not built here. Code that
# moves to another module fails the link, which CI builds.
#
# The code needs C++23 library features that clang 14 cannot compile against libstdc++ 12, so g++
# compiles it. g++ only offers the trace-pc hook, which this libFuzzer no longer takes; the hook is
# renamed in our objects and fed into libFuzzer's 8-bit counters by gcc_coverage.cpp instead.

build_only=false
if [ "${1:-}" = --build-only ]; then
  build_only=true
  shift
fi
secs=${1:-60}
shift || true
out="$root/build/fuzz/$target"
rm -rf "$out/obj"
mkdir -p "$out/corpus" "$out/obj"
cp -n "$root/tests/fuzz/seeds/$target"/* "$out/corpus/" 2>/dev/null || true

engine=$(ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null | tail -1)
[ -n "$engine" ] || { echo "$(basename "$0"): libFuzzer (clang) is not installed" >&2; exit 1; }

extra_flags=("${extra_flags[@]}")
flags=(-std=c++23 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer -I"$root/src" "${extra_flags[@]}")

# object_path <source>: where the source's object goes; its dependency list is beside it (.d).
object_path() {
  local relative=${1#"$root"/}
  echo "$out/obj/${relative//\//_}.o"
}

# compile_instrumented <source>: the source's object, with coverage fed to gcc_coverage.cpp.
compile_instrumented() {
  local object
  object=$(object_path "$1")
  g++ "${flags[@]}" -fsanitize-coverage=trace-pc,trace-cmp -MMD -c "$1" -o "$object"
  objcopy --redefine-sym __sanitizer_cov_trace_pc=sondrel_fuzz_trace_pc "$object"
}

# sources_included_by <object>...: the sources, within the target's modules, of the headers the
# objects' sources included: for x.hpp, x.cpp and the x_*.cpp that hold more of its code.
sources_included_by() {
  local dependencies header relative
  dependencies=("${@/%.o/.d}")
  for header in $(sed -e 's/^[^:]*://' -e 's/\\$//' "${dependencies[@]}"); do
    [[ $header == "$root/src/"*.hpp ]] || continue
    relative=${header#"$root"/src/}
    [[ " ${modules[*]} " == *" ${relative%/*} "* ]] || continue
    compgen -G "${header%.hpp}.cpp" || true
    compgen -G "${header%.hpp}_*.cpp" || true
  done | sort -u
}

# Compiles the sources in waves, each those that the previous wave's includes brought in, with at
# most SONDREL_JOBS compilers at a time.
jobs=${SONDREL_JOBS:-$(nproc)}
target_object="$out/obj/${target}_fuzz.o"
g++ "${flags[@]}" -MMD -c "$root/tests/fuzz/${target}_fuzz.cpp" -o "$target_object"
declare -A built=()
objects=()
pending=($(sources_included_by "$target_object"))
while [ ${#pending[@]} -gt 0 ]; do
  wave=()
  compilers=()
  for source in "${pending[@]}"; do
    [ -z "${built[$source]:-}" ] || continue
    built[$source]=1
    wave+=("$(object_path "$source")")
    if [ ${#compilers[@]} -ge "$jobs" ]; then
      wait "${compilers[0]}"
      compilers=("${compilers[@]:1}")
    fi
    compile_instrumented "$source" &
    compilers+=($!)
  done
  for compiler in "${compilers[@]}"; do wait "$compiler"; done
  [ ${#wave[@]} -gt 0 ] || break
  objects+=("${wave[@]}")
  pending=($(sources_included_by "${wave[@]}"))
done
ar rcs "$out/obj/modules.a" "${objects[@]}"
g++ "${flags[@]}" "$target_object" "$root/tests/fuzz/gcc_coverage.cpp" "$out/obj/modules.a" \
    "$engine" -lfmt -lpthread -o "$out/${target}_fuzz"
if $build_only; then
  echo "built $out/${target}_fuzz"
  exit 0
fi

# A sanitizer's report stops the run through abort(), so that libFuzzer keeps the input.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:abort_on_error=1}
dictionary=()
[ -f "$root/tests/fuzz/$target.dict" ] && dictionary=(-dict="$root/tests/fuzz/$target.dict")
"$out/${target}_fuzz" "$out/corpus" -max_total_time="$secs" -max_len="${max_len:-65536}" \
    -timeout=10 -rss_limit_mb=4096 -use_value_profile=1 -artifact_prefix="$out/" \
    "${dictionary[@]}" "$@"
