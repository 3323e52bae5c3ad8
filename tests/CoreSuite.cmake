# The suites that need no window, linked into one program for the run of the 32-bit release
# build (tools/test32.sh): one program links in a fraction of the time forty would take, and
# runs in few emulated processes. The session driver cases come along for the
# backup-then-recovery round trip.
if(QV_CORE_SUITE)
  file(GLOB core_srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/model/*_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/engine/zip/*_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/engine/zip/deflate/*_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/engine/cipher/*_test.cpp)
  list(REMOVE_ITEM core_srcs
    ${CMAKE_CURRENT_SOURCE_DIR}/model/DialogHelpers_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/model/FilterDialogs_test.cpp)
  foreach(t Registry Strings Streams DateTime)
    list(APPEND core_srcs ${CMAKE_CURRENT_SOURCE_DIR}/platform/${t}_test.cpp)
  endforeach()
  list(APPEND core_srcs ${CMAKE_CURRENT_SOURCE_DIR}/sessions/BackupSession_test.cpp)
  add_executable(qv_core_suite ${CMAKE_CURRENT_SOURCE_DIR}/CoreSuiteMain.cpp ${core_srcs})
  target_link_libraries(qv_core_suite PRIVATE qv_gtest qv_testsupport ${QV_ALL_LIBS} ${QV_ALL_LIBS})
  # Whether the cases that start threads can run where the suite runs.
  add_executable(qv_thread_probe ${CMAKE_CURRENT_SOURCE_DIR}/ThreadProbe.cpp)
endif()
