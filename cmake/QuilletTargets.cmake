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

# quillet_tests(<name> [SOURCES ...] DEPS ... LABELS <label>... [CASES_LABELLED <label> <pattern>...]
#               [RUN_ALONE <pattern>...] [TIMEOUT s])
# One GoogleTest executable; every test case becomes a ctest entry run from the
# repo root. LABELS is required, each one of QUILLET_TEST_LABELS: `unit` runs
# in seconds with nothing outside the tree, `corpus` reads the corpus folder,
# `e2e` starts the built program. Corpus and end-to-end tests go in executables
# of their own; where one file mixes them with unit tests, CASES_LABELLED gives
# the cases matching its GoogleTest patterns (Suite.* or Suite.Case) that label
# instead. Sources default to the corpus_*_test.cpp files beside the calling
# CMakeLists.txt for a `corpus` executable and to the other *_test.cpp files
# otherwise; every *_test.cpp there must end up in one of its executables.
# RUN_ALONE names cases (GoogleTest patterns) that bound the processor time of
# their own work: ctest runs them while nothing else runs, since a machine
# busy with other tests inflates a thread's processor time severalfold.
set(QUILLET_TEST_LABELS unit corpus e2e)
function(quillet_tests name)
  if(NOT QUILLET_TESTS)
    return()
  endif()
  list(JOIN QUILLET_TEST_LABELS ", " known)
  cmake_parse_arguments(Q "" "TIMEOUT" "SOURCES;DEPS;LABELS;CASES_LABELLED;RUN_ALONE" ${ARGN})
  if(NOT Q_LABELS)
    # The root CMakeLists.txt may name executables whose labels are on their way.
    if(NOT name IN_LIST QUILLET_TESTS_AWAITING_LABELS)
      message(FATAL_ERROR "quillet_tests(${name}): give the tests a label (LABELS, one of ${known}) so "
                          "ctest -L can choose them")
    endif()
    message(STATUS "quillet_tests(${name}): no label yet")
  endif()
  set(case_label "")
  set(cases "")
  if(Q_CASES_LABELLED)
    list(POP_FRONT Q_CASES_LABELLED case_label)
    set(cases ${Q_CASES_LABELLED})
    if(NOT cases)
      message(FATAL_ERROR "quillet_tests(${name}): CASES_LABELLED ${case_label} names no cases")
    endif()
  endif()
  foreach(label IN LISTS Q_LABELS case_label)
    if(NOT label IN_LIST QUILLET_TEST_LABELS)
      message(FATAL_ERROR "quillet_tests(${name}): unknown label '${label}' (known: ${known})")
    endif()
  endforeach()

  if(NOT Q_SOURCES)
    file(GLOB Q_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    file(GLOB corpus_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus_*_test.cpp)
    if(Q_LABELS STREQUAL "corpus")
      set(Q_SOURCES ${corpus_sources})
    elseif(Q_LABELS AND corpus_sources)
      list(REMOVE_ITEM Q_SOURCES ${corpus_sources})
    endif()
    if(NOT Q_SOURCES)
      message(FATAL_ERROR "quillet_tests(${name}): no test sources beside ${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endif()
  list(TRANSFORM Q_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  set_property(DIRECTORY APPEND PROPERTY QUILLET_TEST_SOURCES ${Q_SOURCES})
  get_property(check_scheduled DIRECTORY PROPERTY QUILLET_TEST_SOURCES_CHECK)
  if(NOT check_scheduled)
    set_property(DIRECTORY PROPERTY QUILLET_TEST_SOURCES_CHECK ON)
    cmake_language(DEFER CALL quillet_tests_all_built)
  endif()

  add_executable(${name} ${Q_SOURCES})
  target_link_libraries(${name} PRIVATE ${Q_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # ctest starts the program once per case. Linked as a fixed-address program
  # it has no millions of relocations (sanitizer data) to apply at each start,
  # which halves the start of a sanitizer build.
  target_link_options(${name} PRIVATE -no-pie)
  if(NOT Q_TIMEOUT)
    set(Q_TIMEOUT 600)
  endif()
  list(JOIN cases ":" filter)
  list(JOIN Q_RUN_ALONE ":" alone)
  # Each case goes to exactly one discovery: the labelled and the lone cases
  # are taken out of the main set, the lone ones out of the labelled set.
  set(main_filter "")
  if(filter OR alone)
    string(JOIN ":" excluded ${filter} ${alone})
    set(main_filter "-${excluded}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "${main_filter}"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES TIMEOUT ${Q_TIMEOUT} LABELS "${Q_LABELS}")
  if(filter)
    set(labelled_filter "${filter}")
    if(alone)
      set(labelled_filter "${filter}-${alone}")
    endif()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      TEST_FILTER "${labelled_filter}"
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      PROPERTIES TIMEOUT ${Q_TIMEOUT} LABELS "${case_label}")
  endif()
  if(alone)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      TEST_FILTER "${alone}"
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      PROPERTIES TIMEOUT ${Q_TIMEOUT} LABELS "${Q_LABELS}" RUN_SERIAL TRUE)
  endif()
endfunction()

# Run at the end of a folder that has quillet_tests: a test file that no
# executable builds would pass silently by never running.
function(quillet_tests_all_built)
  get_property(built DIRECTORY PROPERTY QUILLET_TEST_SOURCES)
  file(GLOB present CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(file IN LISTS present)
    if(NOT file IN_LIST built)
      message(FATAL_ERROR "${file} is in no test executable of ${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt")
    endif()
  endforeach()
endfunction()
