# Builds for another Linux architecture with Debian's cross compilers
# (package g++-TARGET), or for Windows with mingw-w64's (package
# g++-mingw-w64-x86-64-posix, TARGET x86_64-w64-mingw32, or
# g++-mingw-w64-i686-posix for i686-w64-mingw32; with
# -DCROSS_COMPILER=clang, clang and lld instead of g++), linked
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
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CROSS_TARGET CROSS_COMPILER)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${CROSS_TARGET}")
set(exe_linker_flags -static)
if(CROSS_TARGET MATCHES "mingw32$")
  set(CMAKE_SYSTEM_NAME Windows)
  set(CMAKE_RC_COMPILER ${CROSS_TARGET}-windres)
  if(CROSS_COMPILER STREQUAL "clang")
    # clang for mingw-w64: it finds mingw-w64's C headers and libraries,
    # but not g++'s C++ library, whose folders are asked of mingw-w64's g++
    # (of POSIX threads, which std::thread needs), so that no machine's
    # paths are written here. lld takes the libraries in any order, and
    # libstdc++'s threads need winpthread, which only g++ adds by itself.
    set(CMAKE_C_COMPILER clang)
    set(CMAKE_CXX_COMPILER clang++)
    set(CMAKE_C_COMPILER_TARGET ${CROSS_TARGET})
    set(CMAKE_CXX_COMPILER_TARGET ${CROSS_TARGET})
    execute_process(COMMAND ${CROSS_TARGET}-g++-posix -xc++ -E -v -
                    INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE searched
                    RESULT_VARIABLE status)
    execute_process(COMMAND ${CROSS_TARGET}-g++-posix -print-libgcc-file-name
                    OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR NOT libgcc)
      message(FATAL_ERROR "clang for ${CROSS_TARGET} takes its C++ library "
                          "from ${CROSS_TARGET}-g++-posix, which did not run")
    endif()
    string(REGEX MATCHALL " [^ \n]*/include/c\\+\\+[^ \n]*" cxx_headers
           "${searched}")
    set(cxx_flags "")
    foreach(folder IN LISTS cxx_headers)
      string(STRIP "${folder}" folder)
      string(APPEND cxx_flags " -isystem ${folder}")
    endforeach()
    set(CMAKE_CXX_FLAGS_INIT "${cxx_flags}")
    get_filename_component(gcc_libraries "${libgcc}" DIRECTORY)
    set(exe_linker_flags "-static -fuse-ld=lld -L${gcc_libraries} -lpthread")
  else()
    # The compilers of POSIX threads, which std::thread needs.
    set(CMAKE_C_COMPILER ${CROSS_TARGET}-gcc-posix)
    set(CMAKE_CXX_COMPILER ${CROSS_TARGET}-g++-posix)
  endif()
  # CTest runs the tests, and lists them, under wine: WINE where it is
  # given, else wine on the PATH (which runs 32-bit and 64-bit programs
  # alike).
  find_program(WINE NAMES wine wine64)
  if(WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE})
  endif()
else()
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_C_COMPILER ${CROSS_TARGET}-gcc)
  set(CMAKE_CXX_COMPILER ${CROSS_TARGET}-g++)
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${exe_linker_flags}")

# Libraries and packages only from the target's prefix; programs, such as
# Python for the benchmark, from this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
