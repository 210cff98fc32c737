# Precompiled headers. Nearly every translation unit parses the same Windows headers (with some
# 60,000 lines of the compiler's intrinsics that winnt.h brings in) and the standard library before
# a line of its own; the test programs parse GoogleTest and GoogleMock as well. Two small targets
# compile those headers once per tree, and every other C++ target reuses one of them:
#   kv_pch_platform  the platform headers, for the product's libraries, programs and tools;
#   kv_pch_tests     the platform headers and the test framework, for targets that link it.
# A header is reused only when the macros it depends on are defined alike (GCC checks and falls
# back to reading the headers), so both donors take the flags their users share.
# Known noise: on a precompiled header GCC 12 reports -Warray-bounds inside MinGW's wmemcpy for some
# std::wstring built from a literal, which it does not report on the same source without one. The
# warning stays on: it finds real overreads in our own code.
# -DKV_PRECOMPILED_HEADERS=OFF builds without them (to check that a source includes what it uses).

option(KV_PRECOMPILED_HEADERS "Build on precompiled headers" ON)
set(KV_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)

add_library(kv_pch_platform STATIC EXCLUDE_FROM_ALL ${KV_PCH_DIR}/PchDonor.cpp)
target_compile_options(kv_pch_platform PRIVATE -fnon-call-exceptions)
target_precompile_headers(kv_pch_platform PRIVATE ${KV_PCH_DIR}/KvPlatformPch.h)

if(KV_BUILD_TESTS)
  add_library(kv_pch_tests STATIC EXCLUDE_FROM_ALL ${KV_PCH_DIR}/PchDonor.cpp)
  target_compile_options(kv_pch_tests PRIVATE -fnon-call-exceptions)
  target_link_libraries(kv_pch_tests PRIVATE GTest::gmock)
  target_precompile_headers(kv_pch_tests PRIVATE ${KV_PCH_DIR}/KvTestPch.h)
endif()

function(_kv_targets_of_directory out_var dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub IN LISTS _subdirs)
    _kv_targets_of_directory(_sub_targets ${_sub})
    list(APPEND _targets ${_sub_targets})
  endforeach()
  set(${out_var} ${_targets} PARENT_SCOPE)
endfunction()

function(_kv_links_test_framework out_var target)
  get_target_property(_libs ${target} LINK_LIBRARIES)
  set(_result FALSE)
  foreach(_lib IN LISTS _libs)
    if(_lib MATCHES "^GTest::|^gtest|^gmock|^kv_fake_device_tree$")
      set(_result TRUE)
    endif()
  endforeach()
  set(${out_var} ${_result} PARENT_SCOPE)
endfunction()

# Sources that expand __DATE__ or __TIME__ (the trace log's module stamps) are built on their own,
# without a precompiled header: the compiler cache caches a source on one only by ignoring those
# macros.
function(_kv_skip_dated_sources target)
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  foreach(_src IN LISTS _sources)
    if(NOT _src MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${_src})
      set(_src ${_dir}/${_src})
    endif()
    if(EXISTS ${_src})
      file(STRINGS ${_src} _dated REGEX "KV_DEFINE_LOG_MODULE\\(|__DATE__|__TIME__")
      if(_dated)
        set_source_files_properties(${_src} TARGET_DIRECTORY ${target}
          PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()

# Called once, after every target is defined.
function(kv_use_precompiled_headers)
  if(NOT KV_PRECOMPILED_HEADERS)
    return()
  endif()
  _kv_targets_of_directory(_targets ${PROJECT_SOURCE_DIR})
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    get_target_property(_dir ${_target} SOURCE_DIR)
    if(NOT _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR _target MATCHES "^kv_pch_" OR _dir MATCHES "googletest")
      continue()
    endif()
    get_target_property(_sources ${_target} SOURCES)
    if(NOT _sources MATCHES "\\.(cpp|cc|cxx)(;|$)")
      continue()
    endif()
    _kv_links_test_framework(_is_test ${_target})
    if(_is_test AND TARGET kv_pch_tests)
      target_precompile_headers(${_target} REUSE_FROM kv_pch_tests)
      # The reused header names GoogleMock's headers even where only GoogleTest is linked.
      target_include_directories(${_target} SYSTEM PRIVATE $<TARGET_PROPERTY:gmock,INTERFACE_INCLUDE_DIRECTORIES>)
    else()
      target_precompile_headers(${_target} REUSE_FROM kv_pch_platform)
    endif()
    _kv_skip_dated_sources(${_target})
  endforeach()
endfunction()
