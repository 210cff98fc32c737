# Tests of the service model and the configuration service. The service and manifest-step tests talk
# to simulated printers on 127.67.1.0/24, the consumables tests to those on 127.67.4.0/24 and the
# network and cloud tests to those on 127.67.6.0/24 (HTTP 8080), each
# fleet started once for the label by a CTest fixture; the tool test
# drives configquery under wine against printers of its own on 127.67.2.0/24, and its consumables
# driver against the consumables printers moved to 127.67.5.0/24, its network driver against the
# network printers moved to 127.67.7.0/24, its maintenance-jobs driver against the jobs printers
# moved to 127.67.22.0/24.
kv_add_gtest(NAME kv_config_tests LABEL config
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ServiceModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConfigServiceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConfigAggregatorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManifestStepsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConsumablesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetworkCloudTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConfigTestSupport.cpp
  LIBS kv_config
  TIMEOUT 240)

if(TARGET kv_config_tests)
  kv_add_fleet_fixture(NAME config_fleet SCENARIO ${CMAKE_CURRENT_LIST_DIR}/config_fleet.json LABEL config)
  kv_add_fleet_fixture(NAME config_consumables_fleet SCENARIO ${CMAKE_CURRENT_LIST_DIR}/consumables_fleet.json LABEL config)
  kv_add_fleet_fixture(NAME config_network_fleet SCENARIO ${CMAKE_CURRENT_LIST_DIR}/network_fleet.json LABEL config)
  set_tests_properties(kv_config_tests PROPERTIES FIXTURES_REQUIRED
    "kv_config_fleet;kv_config_consumables_fleet;kv_config_network_fleet")
endif()

# The network and cloud facades end to end on the network fleet: the Wi-Fi scan, the bodies sent
# (against the helpers' golden files) and the secrets at the most detailed log level. It writes
# log settings, so it runs alone.
kv_add_gtest(NAME kv_config_network_service_tests LABEL config TIMEOUT 180 RUN_SERIAL
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/NetworkCloudServiceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConfigTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/documents/tests/DocumentsTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/foundation/utils/tests/UtilsTestSupport.cpp
  LIBS kv_config)
if(TARGET kv_config_network_service_tests AND TARGET kv_config_tests)
  target_compile_definitions(kv_config_network_service_tests PRIVATE
    KV_DOCUMENTS_GOLDEN=L"Z:${PROJECT_SOURCE_DIR}/confighelpers/tests/golden/")
  set_tests_properties(kv_config_network_service_tests PROPERTIES FIXTURES_REQUIRED kv_config_network_fleet)
endif()

find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  kv_add_native_test(NAME configquery_printers LABEL config
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/configquery_test.py
    TIMEOUT 300)
  kv_add_native_test(NAME configquery_consumables LABEL config
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/configquery_consumables_test.py
    TIMEOUT 300)
  kv_add_native_test(NAME configquery_network LABEL config
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/configquery_network_test.py
    TIMEOUT 300)
  kv_add_native_test(NAME configquery_jobs LABEL config
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/configquery_jobs_test.py
    TIMEOUT 300)
endif()

# The program's own binary with the service in it; its single-instance mutex is per wine prefix, so
# whole-program runs never overlap.
if(Python3_Interpreter_FOUND AND TARGET UnitRefresh)
  kv_add_native_test(NAME config_service_in_program LABEL config
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/program_links_service.py
    ENVIRONMENT "KV_UNITREFRESH_EXE=$<TARGET_FILE:UnitRefresh>;KV_TESTUI_DLL=$<TARGET_FILE:kv_testui>"
    RESOURCE_LOCK UnitRefreshInstance
    TIMEOUT 180)
endif()

# The maintenance jobs that need no printer: the job factory as its entry point hands it out, and
# the test page over substituted GDI and spooler families (the test program carries the page as
# resource 101), on the fake clock.
kv_add_gtest(NAME kv_config_jobs_tests LABEL config
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TestPageTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TestPageTest.rc
    ${CMAKE_CURRENT_LIST_DIR}/ConfigJobFactoryTest.cpp
    ${PROJECT_SOURCE_DIR}/documents/tests/DocumentsTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/foundation/utils/tests/UtilsTestSupport.cpp
  LIBS kv_config
  TIMEOUT 120)
if(TARGET kv_config_jobs_tests)
  target_include_directories(kv_config_jobs_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_compile_definitions(kv_config_jobs_tests PRIVATE
    KV_DOCUMENTS_GOLDEN=L"Z:${PROJECT_SOURCE_DIR}/documents/tests/golden/")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/TestPageTest.rc PROPERTIES
    OBJECT_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/data/testpage.emf)
endif()

# The program's one export: read from its export table, and found by name by a host that maps the
# program without running it.
if(TARGET UnitRefresh)
  if(Python3_Interpreter_FOUND)
    kv_add_native_test(NAME config_program_export_table LABEL config
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/program_export_test.py
              ${CMAKE_OBJDUMP} ${CMAKE_NM} $<TARGET_FILE:UnitRefresh>
      TIMEOUT 60)
    # The i686 program of the sibling tree (KV_I686_TREE, app/tests/deliverables.cmake), read with
    # that target's tools.
    find_program(KV_I686_OBJDUMP i686-w64-mingw32-objdump)
    find_program(KV_I686_NM i686-w64-mingw32-nm)
    kv_add_native_test(NAME config_program_export_table_i686 LABEL config
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/program_export_test.py
              ${KV_I686_OBJDUMP} ${KV_I686_NM} ${KV_I686_TREE}/app/UnitRefresh.exe
      TIMEOUT 60)
  endif()
  kv_add_gtest(NAME kv_program_export_host LABEL config
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramExportHost.cpp
    ENVIRONMENT "KV_UNITREFRESH_EXE=$<TARGET_FILE:UnitRefresh>"
    TIMEOUT 60)
  if(TARGET kv_program_export_host)
    add_dependencies(kv_program_export_host UnitRefresh)
  endif()
endif()

# The jobs that talk to the printer (device-rendered pages, pen cleaning, pen alignment, scan
# calibration) against the jobs fleet on 127.67.21.0/24 (HTTP 8080); the long waits on the fake clock.
kv_add_gtest(NAME kv_config_device_jobs_tests LABEL config
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/InternalPrintTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CalibrationJobsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JobsThroughServiceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceJobsTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConfigTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/documents/tests/DocumentsTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/foundation/utils/tests/UtilsTestSupport.cpp
  LIBS kv_config
  TIMEOUT 240)
if(TARGET kv_config_device_jobs_tests)
  target_compile_definitions(kv_config_device_jobs_tests PRIVATE
    KV_DOCUMENTS_GOLDEN=L"Z:${CMAKE_CURRENT_LIST_DIR}/golden/")
  kv_add_fleet_fixture(NAME config_jobs_fleet SCENARIO ${CMAKE_CURRENT_LIST_DIR}/jobs_fleet.json LABEL config)
  set_tests_properties(kv_config_device_jobs_tests PROPERTIES FIXTURES_REQUIRED kv_config_jobs_fleet)
endif()
