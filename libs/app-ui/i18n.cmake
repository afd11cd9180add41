# The interface translations: the lookup module, its language table with the
# catalogs compiled in (one text per language, catalogs/<code>.tsv) and, in test
# builds, the key list that every looked-up text is checked against.
file(GLOB QUILLET_CATALOGS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/catalogs/*.tsv)
set(QUILLET_CATALOGS_INC ${CMAKE_CURRENT_BINARY_DIR}/generated/i18n_catalogs.inc)
set(QUILLET_KEYS_INC ${CMAKE_CURRENT_BINARY_DIR}/generated/i18n_keys.inc)
add_custom_command(
  OUTPUT ${QUILLET_CATALOGS_INC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -E env python3 ${PROJECT_SOURCE_DIR}/scripts/embed_catalogs.py ${QUILLET_CATALOGS_INC}
          ${QUILLET_CATALOGS}
  DEPENDS ${QUILLET_CATALOGS} ${PROJECT_SOURCE_DIR}/scripts/embed_catalogs.py
  COMMENT "Embedding the interface catalogs")
add_custom_command(
  OUTPUT ${QUILLET_KEYS_INC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -E env python3 ${PROJECT_SOURCE_DIR}/scripts/embed_catalogs.py ${QUILLET_KEYS_INC}
          ${CMAKE_CURRENT_SOURCE_DIR}/i18n_keys.tsv
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/i18n_keys.tsv ${PROJECT_SOURCE_DIR}/scripts/embed_catalogs.py
  COMMENT "Embedding the interface key list")
target_sources(app-ui PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/i18n_catalog.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/i18n_keys.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/i18n_languages.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/i18n_locale.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/language_names.cpp ${QUILLET_CATALOGS_INC})
target_include_directories(app-ui PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
if(QUILLET_TESTS)
  target_sources(app-ui PRIVATE ${QUILLET_KEYS_INC})
  # Public so the tests know whether the check is compiled in.
  target_compile_definitions(app-ui PUBLIC $<$<CONFIG:Debug>:QUILLET_I18N_KEY_CHECK>)
  # The key list must match the texts the code looks up.
  find_package(Python3 QUIET COMPONENTS Interpreter)
  add_test(NAME i18n_keys
    COMMAND ${Python3_EXECUTABLE} -S ${PROJECT_SOURCE_DIR}/scripts/extract_i18n_keys.py --check ${PROJECT_SOURCE_DIR})
  add_test(NAME i18n_keys_extractor COMMAND ${Python3_EXECUTABLE} -S ${PROJECT_SOURCE_DIR}/scripts/extract_i18n_keys_test.py)
  set_tests_properties(i18n_keys i18n_keys_extractor PROPERTIES LABELS unit TIMEOUT 60)
endif()
