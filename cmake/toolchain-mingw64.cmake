# Cross build for 64-bit Windows with MinGW-w64 (Debian g++-mingw-w64-x86-64-posix, mingw-w64-x86-64-dev).
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DPELLARO_WITH_QT=OFF
# The tests run under Wine when it is installed (tools/test_windows.sh sets up a private prefix).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELLARO_MINGW_TRIPLET x86_64-w64-mingw32)
# The posix flavour: std::thread and std::mutex need its threading model.
find_program(CMAKE_C_COMPILER NAMES ${PELLARO_MINGW_TRIPLET}-gcc-posix ${PELLARO_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${PELLARO_MINGW_TRIPLET}-g++-posix ${PELLARO_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${PELLARO_MINGW_TRIPLET}-windres)

# PELLARO_WINDOWS_PREFIX: Qt and libxlsxwriter built for Windows (tools/build_qt_windows.sh).
set(CMAKE_FIND_ROOT_PATH /usr/${PELLARO_MINGW_TRIPLET} ${PELLARO_WINDOWS_PREFIX})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PELLARO_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the C++ runtime and winpthreads statically: the .exe files run without DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test executables run under Wine on this machine.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(PELLARO_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  if(PELLARO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PELLARO_WINE})
  endif()
endif()
