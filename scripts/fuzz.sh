#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 16 + libc++) and runs one of them.
#   scripts/fuzz.sh <target> [seconds] [extra libFuzzer flags...]
# Seeds come from the corpus folder (QUILLET_CORPUS, default ../shared/corpus)
# and fuzz/seeds/<target> and the hostile files the build writes to
# build/fuzz/seeds/<target>, tokens from fuzz/<target>.dict when there is one;
# findings land in build/fuzz/findings/<target>.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:?usage: scripts/fuzz.sh <target> [seconds]}"
seconds="${2:-600}"
shift $(( $# >= 2 ? 2 : 1 ))

need=(clang-16 libc++-16-dev libc++abi-16-dev libclang-rt-16-dev)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo -n"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" </dev/null
fi
"$root/scripts/setup-deps.sh"

build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DQUILLET_FUZZ=ON >/dev/null
cmake --build "$build" --target "$target"

corpus="${QUILLET_CORPUS:-$root/../shared/corpus}"
work="$build/findings/$target"
mkdir -p "$work/queue"
seeds=()
[ -d "$corpus" ] && seeds+=("$corpus")
# Small hand-written seeds and a token dictionary, for targets that have them.
[ -d "$root/fuzz/seeds/$target" ] && seeds+=("$root/fuzz/seeds/$target")
# The hostile files made in code, written by the build.
[ -d "$build/seeds/$target" ] && seeds+=("$build/seeds/$target")
flags=()
[ -f "$root/fuzz/$target.dict" ] && flags+=("-dict=$root/fuzz/$target.dict")
cd "$work"
exec "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="$work/" "${flags[@]}" "$@" queue "${seeds[@]}"
