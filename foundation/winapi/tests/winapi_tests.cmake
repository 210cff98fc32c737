# Tests of the Windows API wrapper families (run under wine with the foundation label).
if(COMMAND kv_add_gtest)
    kv_add_gtest(NAME kv_winapi_tests LABEL foundation
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/SlotOrderTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/KernelRuntimeResolutionTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/WinUsbBindingTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/SpoolerSubstituteTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/LastErrorTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ComAndMsXmlTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/RegistryApiTest.cpp
        LIBS kv_winapi)
endif()
