#!/usr/bin/env bash
# Installs what is missing, builds Quillet (Release) and starts it with the given arguments.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The build's chatter goes to standard error: standard output is the program's.
"$root/scripts/setup-deps.sh" >&2
source "$root/scripts/build-env.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUILLET_TESTS=OFF -DQUILLET_BENCH=OFF $QUILLET_CCACHE_ARGS >/dev/null
cmake --build "$build" --target quillet >&2
exec "$build/apps/quillet/quillet" "$@"
