# Builds for another Linux architecture with Debian's cross compilers
# (package g++-TARGET), or for Windows with mingw-w64's (package
# g++-mingw-w64-x86-64-posix, TARGET x86_64-w64-mingw32), linked
# statically so that the programs and the tests run under qemu-user or
# wine without the target's libraries. CROSS_TARGET names the compilers'
# prefix, e.g.
#
#   cmake -S . -B build-s390x --toolchain cross.cmake \
#     -DCROSS_TARGET=s390x-linux-gnu -DCMAKE_FIND_ROOT_PATH=DIR
#
# where DIR is the prefix GoogleTest for that target is installed in
# (.ci/platform builds it).
if(NOT CROSS_TARGET)
  message(FATAL_ERROR "Name the target, as in -DCROSS_TARGET=s390x-linux-gnu")
endif()
# try_compile's projects read this file again, and need the target too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CROSS_TARGET)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${CROSS_TARGET}")
if(CROSS_TARGET MATCHES "mingw32$")
  set(CMAKE_SYSTEM_NAME Windows)
  # The compilers of POSIX threads, which std::thread needs.
  set(CMAKE_C_COMPILER ${CROSS_TARGET}-gcc-posix)
  set(CMAKE_CXX_COMPILER ${CROSS_TARGET}-g++-posix)
  set(CMAKE_RC_COMPILER ${CROSS_TARGET}-windres)
  # CTest runs the tests, and lists them, under wine: WINE64 where it is
  # given (.ci/platform gives Debian's), else wine on the PATH.
  find_program(WINE64 NAMES wine64 wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE64})
else()
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_C_COMPILER ${CROSS_TARGET}-gcc)
  set(CMAKE_CXX_COMPILER ${CROSS_TARGET}-g++)
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Libraries and packages only from the target's prefix; programs, such as
# Python for the benchmark, from this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
