# Cross build for the win32 target (the product): i686, run under 32-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ORVANTA_TARGET win32)
set(TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
