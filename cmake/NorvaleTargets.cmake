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
function(norvale_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  norvale_apply_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} norvale_test_support GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;NORVALE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# norvale_bench(<name> SOURCES ... DEPS ...)
function(norvale_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  norvale_apply_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# norvale_test_in_zones(<test executable>): its cases run again under three machine zones (one of
# them with daylight saving), for suites whose dates must not depend on the machine's zone.
function(norvale_test_in_zones name)
  foreach(_zone IN ITEMS UTC Asia/Baghdad America/New_York)
    string(REPLACE "/" "_" _suffix "${_zone}")
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_SUFFIX ".TZ_${_suffix}"
      PROPERTIES ENVIRONMENT "TZ=${_zone};QT_QPA_PLATFORM=offscreen;NORVALE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endforeach()
endfunction()
