# quillet_library(<name> [SOURCES ...] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# Static library libs/<name>: sources are src/*.cpp unless SOURCES is given,
# headers under include/<name>/.
function(quillet_library name)
  cmake_parse_arguments(Q "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT Q_SOURCES)
    file(GLOB Q_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  endif()
  if(QUILLET_FUZZ)
    list(TRANSFORM Q_PUBLIC_DEPS REPLACE "^fmt::fmt$" "fmt::fmt-header-only")
    list(TRANSFORM Q_PRIVATE_DEPS REPLACE "^fmt::fmt$" "fmt::fmt-header-only")
  endif()
  add_library(${name} STATIC ${Q_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${Q_PUBLIC_DEPS} PRIVATE ${Q_PRIVATE_DEPS})
endfunction()

# quillet_tests(<name> [SOURCES ...] DEPS ... [LABELS ...] [TIMEOUT s])
# One GoogleTest executable (sources default to *_test.cpp beside the calling
# CMakeLists.txt); every test case becomes a ctest entry run from the repo root.
function(quillet_tests name)
  if(NOT QUILLET_TESTS)
    return()
  endif()
  cmake_parse_arguments(Q "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT Q_SOURCES)
    file(GLOB Q_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  add_executable(${name} ${Q_SOURCES})
  target_link_libraries(${name} PRIVATE ${Q_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT Q_TIMEOUT)
    set(Q_TIMEOUT 600)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES TIMEOUT ${Q_TIMEOUT} LABELS "${Q_LABELS}")
endfunction()
