# Helpers that give every Norvale target the same flags, so each area's CMakeLists.txt only
# says what it builds and what it really depends on.

set(NORVALE_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wimplicit-fallthrough -Wno-missing-field-initializers)

# Paths inside objects are written relative to the checkout, so a clone in another folder compiles
# to the same objects and finds them in the compiler cache (scripts/build-env sets its base folder).
set(NORVALE_PATH_MAPS -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)

function(norvale_apply_defaults target)
  target_compile_options(${target} PRIVATE ${NORVALE_WARNINGS} ${NORVALE_PATH_MAPS})
  if(NORVALE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
    QT_NO_CAST_FROM_BYTEARRAY QT_USE_QSTRINGBUILDER QT_NO_KEYWORDS)
endfunction()

# norvale_library(<name> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
function(norvale_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  norvale_apply_defaults(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# norvale_test(<name> SOURCES ... DEPS ...): one test executable, its cases discovered by ctest.
# The discovery waits for the end of the folder's list file, so a norvale_test_in_zones call after
# it can still say which suites run under the zones.
function(norvale_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  norvale_apply_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} norvale_test_support GTest::gtest GTest::gmock)
  # The build's screenshots folder, seen from the folder ctest runs the executable in: a relative
  # path keeps the objects the same wherever the checkout is, so a clone elsewhere finds them in
  # the compiler cache.
  file(RELATIVE_PATH _screenshots ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_BINARY_DIR}/screenshots)
  target_compile_definitions(${name} PRIVATE NORVALE_SCREENSHOT_DIR="${_screenshots}")
  # A deferred call reads its arguments when it runs: the name goes in as text.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _norvale_discover_tests [[${name}]])")
endfunction()

# norvale_bench(<name> SOURCES ... DEPS ...)
function(norvale_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  norvale_apply_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# The machine zones a zone-dependent suite runs under: Iraq's own, UTC, one with daylight saving,
# and the two farthest from Iraq on either side, where the machine's calendar day is another one.
set(NORVALE_TEST_ZONES UTC Asia/Baghdad America/New_York Pacific/Kiritimati Pacific/Pago_Pago)

# norvale_test_in_zones(<test executable> TESTS <suite or suite.case>...): the named suites and
# cases, whose dates must not depend on the machine's zone, run under every zone of
# NORVALE_TEST_ZONES instead of once; the executable's other cases run once.
function(norvale_test_in_zones name)
  cmake_parse_arguments(ARG "" "" "TESTS" ${ARGN})
  if(NOT ARG_TESTS)
    message(FATAL_ERROR "norvale_test_in_zones(${name}): name the tests that depend on the zone")
  endif()
  set_property(TARGET ${name} APPEND PROPERTY NORVALE_ZONE_TESTS ${ARG_TESTS})
endfunction()

function(_norvale_discover_tests name)
  set(_env "QT_QPA_PLATFORM=offscreen;NORVALE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  get_target_property(_tests ${name} NORVALE_ZONE_TESTS)
  if(NOT _tests)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${_env}")
    return()
  endif()
  # A suite's cases, or one case, plain or parameterised (their names carry a prefix before the
  # suite's and an index after the case's).
  set(_filter "")
  foreach(_test IN LISTS _tests)
    if(_test MATCHES "\\.")
      string(APPEND _filter "${_test}:*/${_test}/*:")
    else()
      string(APPEND _filter "${_test}.*:*/${_test}.*:")
    endif()
  endforeach()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_FILTER "-${_filter}"
    PROPERTIES ENVIRONMENT "${_env}")
  foreach(_zone IN LISTS NORVALE_TEST_ZONES)
    string(REPLACE "/" "_" _suffix "${_zone}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      TEST_FILTER "${_filter}"
      TEST_SUFFIX ".TZ_${_suffix}"
      PROPERTIES ENVIRONMENT "TZ=${_zone};${_env}")
  endforeach()
endfunction()
