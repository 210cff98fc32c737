# The single-segment rule for outside texts that reach paths, registry keys and spooler names.
kv_add_gtest(NAME kv_safe_path_segment_tests LABEL foundation
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SafePathSegmentTest.cpp
  LIBS kv_utils)
