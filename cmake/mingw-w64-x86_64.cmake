# Test build: 64-bit, runs under Wine's 64-bit loader.
set(QV_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
