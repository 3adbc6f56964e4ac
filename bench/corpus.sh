# What the corpus benchmarks share, sourced by bench/accuracy-corpus and bench/live-probe-corpus:
# their words, the corpus in the cache (built once) and the optimised build of the benchmark.
# The corpus lives outside the repository, in ${XDG_CACHE_HOME:-$HOME/.cache}/sondrel/corpus, and is
# reused between runs and between the benchmarks; making it needs sox, g++, python3 and the music
# packages. CORPUS_PACKAGES="pkg1 pkg2" draws the music from other Debian packages, to check that the
# figures hold on music the analysis was not tuned on; each set gets its own folder. A name with a
# list in bench/music/ is a package of chosen pieces, built from that list.

corpus_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
corpus_maker=${SONDREL_CORPUS_MAKER:-$corpus_root/../shared/corpus/make-corpus.py}
corpus_default_packages="drascula-music hyperrogue-music"

# Reads [ALBUMS [FIRST_SEED]] [-v] into $albums (default 16), $first (default 1) and the array
# $verbose.
corpus_words() {
  local words=() word
  verbose=()
  for word in "$@"; do
    if [ "$word" = -v ]; then verbose=(-v); else words+=("$word"); fi
  done
  albums=${words[0]:-16}
  first=${words[1]:-1}
}

# The corpus folder of $albums albums from seed $first: "seeds-FIRST-ALBUMS" on the default music,
# with the packages joined by "+" after it on other music ("seeds-1-8-pkg1+pkg2").
corpus_folder() {
  local dir="${XDG_CACHE_HOME:-$HOME/.cache}/sondrel/corpus/seeds-$first-$albums"
  if [ -n "${CORPUS_PACKAGES:-}" ]; then
    local packages
    read -ra packages <<<"$CORPUS_PACKAGES"
    dir="$dir-$(IFS=+; echo "${packages[*]}")"
  fi
  echo "$dir"
}

# Installs those of the Debian packages named that are not installed yet.
install_missing() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

# Makes the corpus in folder $1 unless it is there already, installing what it needs first.
corpus_make() {
  local dir=$1 packages=${CORPUS_PACKAGES:-$corpus_default_packages} debian=() pkg
  [ -f "$dir/done" ] && return 0
  for pkg in sox $packages; do
    # A package of chosen pieces is built here from its list (bench/music-package).
    if [ -f "$corpus_root/bench/music/$pkg.list" ]; then
      "$corpus_root/bench/music-package" "$corpus_root/bench/music/$pkg.list"
    else
      debian+=("$pkg")
    fi
  done
  install_missing "${debian[@]}"
  mkdir -p "$dir"
  CORPUS_PACKAGES="$packages" nice -n 19 python3 "$corpus_maker" "$dir" "$albums" "$first"
  touch "$dir/done"
}

# Builds benchmark $1 optimised, in the tree scripts/bench uses, and prints its path.
corpus_bench() {
  local build="$corpus_root/build/release"
  cmake -S "$corpus_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSONDREL_TESTS=OFF >/dev/null
  cmake --build "$build" --parallel 3 --target "$1" >&2
  echo "$build/bench/$1"
}
