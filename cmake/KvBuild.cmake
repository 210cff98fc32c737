# Settings shared by every target of both deliverables, and the helpers that register tests.

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KV_ARCH x64)
else()
  set(KV_ARCH x86)
endif()

# The namespace host of the protocol schemas and the discovery vendor extension. One setting for all
# of them, so a build for another schema host changes nothing else.
set(KV_SCHEMA_DOMAIN "schemas.unitrefresh.example" CACHE STRING "Host part of the protocol schema namespaces")

include_directories(${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
add_compile_definitions(
  UNICODE _UNICODE
  # Windows meanings of the printf formats: %s wide in a wide format, %S narrow, %I64d.
  __USE_MINGW_ANSI_STDIO=0
  _WIN32_WINNT=0x0601 WINVER=0x0601
  NOMINMAX
  # The four process-status functions come from psapi.dll, not from kernel32's K32 aliases.
  PSAPI_VERSION=1
  KV_SCHEMA_DOMAIN_A="${KV_SCHEMA_DOMAIN}"
  KV_SCHEMA_DOMAIN_W=L"${KV_SCHEMA_DOMAIN}")
add_compile_options($<$<COMPILE_LANGUAGE:CXX,C>:-Wall> $<$<COMPILE_LANGUAGE:CXX,C>:-Wno-unknown-pragmas>)
# One self-contained executable or DLL per deliverable: no MinGW runtime DLLs beside them.
add_link_options(-static -static-libgcc -static-libstdc++)

# The program's maker, named as the program names it elsewhere, for the version block and manifest.
set(KV_COMPANY_NAME "Orvane-Tallis")
set(KV_COPYRIGHT_YEAR 2026)
if(KV_ARCH STREQUAL "x64")
  set(KV_MANIFEST_ARCH amd64)
else()
  set(KV_MANIFEST_ARCH x86)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/VersionBlock.rc.in ${PROJECT_BINARY_DIR}/generated/VersionBlock.rc @ONLY)
set(KV_VERSION_BLOCK_RC ${PROJECT_BINARY_DIR}/generated/VersionBlock.rc)

# Draws the user-interface library's icon and marquee strip into out_dir (tessaro.ico, marquee.bmp),
# for the library and for the program that shows the same icon.
function(kv_draw_ui_images out_dir)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  file(MAKE_DIRECTORY ${out_dir})
  add_custom_command(
    OUTPUT ${out_dir}/tessaro.ico ${out_dir}/marquee.bmp
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/ui/resources/gen_images.py ${out_dir}/tessaro.ico ${out_dir}/marquee.bmp
    DEPENDS ${PROJECT_SOURCE_DIR}/ui/resources/gen_images.py
    COMMENT "Drawing the application icon and the marquee strip")
endfunction()

# Adds -municode (wide entry point wWinMain/wmain) to an executable.
function(kv_wide_entry target)
  target_link_options(${target} PRIVATE -municode)
endfunction()

# Makes every *.cpp of a library folder part of its target, and registers the test files that the
# folder's engineers keep in tests/*.cmake, so new files need no edit of shared build files.
function(kv_glob_sources out_var)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(${out_var} ${_sources} PARENT_SCOPE)
endfunction()

macro(kv_include_test_files)
  if(KV_BUILD_TESTS)
    file(GLOB _kv_test_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cmake)
    foreach(_f IN LISTS _kv_test_files)
      include(${_f})
    endforeach()
  endif()
endmacro()

set(KV_TEST_RESULTS_DIR ${PROJECT_BINARY_DIR}/test-results)
file(MAKE_DIRECTORY ${KV_TEST_RESULTS_DIR})

# Wine shows the Unix root as drive Z:, so a Windows program reaches build paths as Z:/path.
# Tests share one wine prefix, and so one registry and one set of named objects. A test that holds
# such shared state (a single-instance mutex) names it in RESOURCE_LOCK, so CTest never runs two of
# them at once (UnitRefreshInstance). A test that changes what every other process reads (the
# trace-log settings under HKCU turn logging on for all programs) says RUN_SERIAL and runs alone.

# kv_add_fleet_fixture(NAME name SCENARIO file LABEL label [ARGS fleet-option ...])
# A fleet of simulated printers that CTest starts once (test kv_<name>_up) before the tests that
# require the fixture kv_<name>, and stops (kv_<name>_down) after them.
function(kv_add_fleet_fixture)
  cmake_parse_arguments(F "" "NAME;SCENARIO;LABEL" "ARGS" ${ARGN})
  set(_pid ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}.pid)
  add_test(NAME kv_${F_NAME}_up
    COMMAND ${PROJECT_SOURCE_DIR}/tools/simprinter/fleet --detach --pidfile ${_pid}
            --scenario ${F_SCENARIO} ${F_ARGS} --until-caller-ends --lifetime 14400)
  add_test(NAME kv_${F_NAME}_down COMMAND ${PROJECT_SOURCE_DIR}/tools/simprinter/fleet --stop ${_pid})
  set_tests_properties(kv_${F_NAME}_up PROPERTIES FIXTURES_SETUP kv_${F_NAME} LABELS ${F_LABEL}
    ENVIRONMENT "KV_SCHEMA_DOMAIN=${KV_SCHEMA_DOMAIN}")
  set_tests_properties(kv_${F_NAME}_down PROPERTIES FIXTURES_CLEANUP kv_${F_NAME} LABELS ${F_LABEL})
endfunction()

# kv_add_gtest(NAME exe LABEL label SOURCES ... [LIBS ...] [WORKING_DIRECTORY dir] [TIMEOUT s]
#              [ENVIRONMENT k=v ...] [RESOURCE_LOCK name ...] [RUN_SERIAL])
# A GoogleTest executable run under wine as one CTest test; its cases are counted from the XML it writes.
function(kv_add_gtest)
  cmake_parse_arguments(T "RUN_SERIAL" "NAME;LABEL;WORKING_DIRECTORY;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT;RESOURCE_LOCK" ${ARGN})
  if(NOT KV_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  # wine-run starts every test program through kv_winrun: building a test builds it.
  add_dependencies(${T_NAME} kv_winrun)
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY $<TARGET_FILE_DIR:${T_NAME}>)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${T_NAME}
    COMMAND ${KV_WINE_RUN} $<TARGET_FILE:${T_NAME}> --gtest_output=xml:Z:${KV_TEST_RESULTS_DIR}/${T_NAME}.xml
    WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${T_ENVIRONMENT}")
  if(T_RESOURCE_LOCK)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  if(T_RUN_SERIAL)
    set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL ON)
  endif()
endfunction()

# kv_add_native_test(NAME n LABEL label COMMAND cmd ... [WORKING_DIRECTORY dir] [TIMEOUT s]
#                    [ENVIRONMENT k=v ...] [RESOURCE_LOCK name ...] [RUN_SERIAL])
# A native driver (starts peers, runs Windows programs through $KV_WINE_RUN). A driver that writes
# $KV_TEST_RESULT (JUnit XML) has its cases counted one by one.
function(kv_add_native_test)
  cmake_parse_arguments(T "RUN_SERIAL" "NAME;LABEL;WORKING_DIRECTORY;TIMEOUT" "COMMAND;ENVIRONMENT;RESOURCE_LOCK" ${ARGN})
  if(NOT KV_BUILD_TESTS)
    return()
  endif()
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_COMMAND} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "KV_WINE_RUN=${KV_WINE_RUN};KV_BUILD_DIR=${PROJECT_BINARY_DIR};KV_SOURCE_DIR=${PROJECT_SOURCE_DIR};KV_TEST_RESULT=${KV_TEST_RESULTS_DIR}/${T_NAME}.xml;KV_SCHEMA_DOMAIN=${KV_SCHEMA_DOMAIN};${T_ENVIRONMENT}")
  if(T_RESOURCE_LOCK)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  if(T_RUN_SERIAL)
    set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL ON)
  endif()
endfunction()
