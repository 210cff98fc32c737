# Tests of the shared utilities, run against Wine's real file, ini, registry, crypto, socket and
# service functions.

# Expected Digest responses, computed independently of the code under test with Python's hashlib.
set(KV_UTILS_DIGEST_VECTORS ${PROJECT_BINARY_DIR}/foundation/utils/tests/DigestVectors.h)
add_custom_command(OUTPUT ${KV_UTILS_DIGEST_VECTORS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/foundation/utils/tests
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/digest_vectors.py ${KV_UTILS_DIGEST_VECTORS}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/digest_vectors.py
  COMMENT "Computing Digest test vectors with hashlib")

kv_add_gtest(NAME kv_utils_tests LABEL foundation TIMEOUT 120
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/UtilsTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StringUtilsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IniFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PathUtilsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileUtilsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TickCountHelperTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConcurrencyGateTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DigestTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KernelObjectUtilsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ZandtConfigTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetworkUtilsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PrintUtilsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ServiceControlTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HttpSendWithTimeoutTest.cpp
    ${KV_UTILS_DIGEST_VECTORS}
  LIBS kv_utils wininet ws2_32)

# The language selection keeps process-wide state: each scenario runs the probe in a new process,
# with installer packages built at test time by msitools.
add_executable(kv_utils_language_probe ${CMAKE_CURRENT_LIST_DIR}/LanguageProbe.cpp)
target_link_libraries(kv_utils_language_probe PRIVATE kv_utils)
kv_wide_entry(kv_utils_language_probe)
kv_add_native_test(NAME kv_utils_ui_language LABEL foundation TIMEOUT 300
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/ui_language_test.py $<TARGET_FILE:kv_utils_language_probe>)

# The subnet test against Wine's real adapter list, inside a network namespace of its own.
add_executable(kv_utils_subnet_probe ${CMAKE_CURRENT_LIST_DIR}/SubnetProbe.cpp)
target_link_libraries(kv_utils_subnet_probe PRIVATE kv_utils)
kv_wide_entry(kv_utils_subnet_probe)
kv_add_native_test(NAME kv_utils_subnet_netns LABEL foundation TIMEOUT 300
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/subnet_netns_test.py $<TARGET_FILE:kv_utils_subnet_probe>)

# Folder purges meet links that only the host can make under Wine: the driver builds the trees.
add_executable(kv_utils_remove_tree_probe ${CMAKE_CURRENT_LIST_DIR}/RemoveTreeProbe.cpp)
target_link_libraries(kv_utils_remove_tree_probe PRIVATE kv_utils)
kv_wide_entry(kv_utils_remove_tree_probe)
kv_add_native_test(NAME kv_utils_folder_links LABEL foundation TIMEOUT 300
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/folder_links_test.py $<TARGET_FILE:kv_utils_remove_tree_probe>)
