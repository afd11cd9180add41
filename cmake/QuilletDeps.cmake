# Finds the system libraries; each failure names the Debian package to install
# (scripts/setup-deps.sh installs them all).

macro(quillet_require found package what)
  if(NOT ${found})
    message(FATAL_ERROR "${what} not found: install the Debian package ${package} (scripts/setup-deps.sh does)")
  endif()
endmacro()

find_package(PkgConfig)
quillet_require(PKG_CONFIG_FOUND pkg-config "pkg-config")

find_package(fmt CONFIG QUIET)
quillet_require(fmt_FOUND libfmt-dev "fmt")

find_package(ZLIB QUIET)
quillet_require(ZLIB_FOUND zlib1g-dev "zlib")

find_package(OpenSSL 3 QUIET COMPONENTS Crypto)
quillet_require(OPENSSL_FOUND libssl-dev "OpenSSL 3 libcrypto")

find_package(ICU QUIET COMPONENTS uc i18n data)
quillet_require(ICU_FOUND libicu-dev "ICU")

find_package(Threads REQUIRED)

if(QUILLET_TESTS)
  find_package(GTest CONFIG QUIET)
  quillet_require(GTest_FOUND libgtest-dev "GoogleTest")
  include(GoogleTest)
endif()
if(QUILLET_BENCH)
  find_package(benchmark CONFIG QUIET)
  quillet_require(benchmark_FOUND libbenchmark-dev "Google Benchmark")
endif()
