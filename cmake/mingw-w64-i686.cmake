# Release build: 32-bit. It cannot run on these machines; it is only compiled and linked.
set(QV_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
