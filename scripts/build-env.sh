# Sourced by run.sh and test.sh: compiler cache settings shared by every build.
QUILLET_CCACHE_ARGS=""
if command -v ccache >/dev/null 2>&1; then
  # Paths relative to the repo root, so a fresh clone elsewhere still hits the cache.
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=true
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-include_file_mtime,include_file_ctime,time_macros}"
  QUILLET_CCACHE_ARGS="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
