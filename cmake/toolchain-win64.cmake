# Cross build for the win64 target: x86_64, run under 64-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(ORVANTA_TARGET win64)
set(TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
