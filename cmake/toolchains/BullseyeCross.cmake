# Shared part of the ARM toolchain files: Debian's cross compilers (g++ 12) compile and link
# against the C library of Debian bullseye (glibc 2.31) instead of their own (2.36), so no ARM
# binary asks for a symbol version above GLIBC_2.31 and the plug-in loads on older devices.
# scripts/fetch-sysroots.sh unpacks that C library into build/sysroots/bullseye-<arch>.
#
# What keeps newer symbols out:
# - headers, start files and libraries come from the 2.31 sysroot only (-nostdinc plus the
#   compiler's own C++ and builtin header folders; -B and -L to the sysroot's lib folder), so
#   pthread, dl and stat calls bind to their old versions;
# - libstdc++ is linked statically into every ARM binary (the bullseye runtime has no C++ 12
#   runtime), and its one reference to glibc 2.32, __libc_single_threaded, is met by a
#   hidden definition of our own (libc-single-threaded.c);
# - libgcc_s stays shared: its static twin (the unwinder) calls _dl_find_object (2.35), and
#   the sysroot holds bullseye's libgcc_s.so.1 to link and run against;
# - libstdc++'s random_device calls arc4random (2.36). Every program that throws standard
#   exceptions drags its object file in (through the old-string-ABI shims), so ARM links
#   drop unused sections (--gc-sections) and it stays out; real use of std::random_device
#   fails the ARM link with "undefined reference to arc4random", on purpose.
# This file is read again for every try_compile, so it only computes and never caches.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${SPOOLCRAFT_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${SPOOLCRAFT_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${SPOOLCRAFT_CROSS_TRIPLE}-g++)

if(NOT SPOOLCRAFT_SYSROOT)
  set(SPOOLCRAFT_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../../build/sysroots/bullseye-${SPOOLCRAFT_CROSS_DEBIAN_ARCH}")
endif()
get_filename_component(SPOOLCRAFT_SYSROOT "${SPOOLCRAFT_SYSROOT}" ABSOLUTE)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SPOOLCRAFT_SYSROOT)

# Debian's cross packages keep the target's C library under usr/<triple>.
set(SPOOLCRAFT_LIBC_ROOT "${SPOOLCRAFT_SYSROOT}/usr/${SPOOLCRAFT_CROSS_TRIPLE}")
set(_spoolcraftLibDir "${SPOOLCRAFT_LIBC_ROOT}/lib")
if(NOT EXISTS "${_spoolcraftLibDir}/libc.so.6" OR NOT EXISTS "${_spoolcraftLibDir}/libgcc_s.so.1")
  message(FATAL_ERROR "The glibc 2.31 sysroot is missing: ${SPOOLCRAFT_SYSROOT}\n"
    "Fetch it with: scripts/fetch-sysroots.sh")
endif()
set(CMAKE_SYSROOT "${SPOOLCRAFT_SYSROOT}")

# The compiler's default header path, with its own C library folder swapped for the sysroot's
# and the build machine's /usr/include dropped.
foreach(lang C CXX)
  if(lang STREQUAL "C")
    set(_spoolcraftProbe ${CMAKE_C_COMPILER} -xc)
  else()
    set(_spoolcraftProbe ${CMAKE_CXX_COMPILER} -xc++)
  endif()
  execute_process(COMMAND ${_spoolcraftProbe} -E -v /dev/null
    OUTPUT_QUIET ERROR_VARIABLE _spoolcraftSearch RESULT_VARIABLE _spoolcraftResult)
  if(NOT _spoolcraftResult EQUAL 0)
    message(FATAL_ERROR "Cannot run ${_spoolcraftProbe}: install g++-${SPOOLCRAFT_CROSS_TRIPLE}")
  endif()
  string(REGEX REPLACE ".*#include <\\.\\.\\.> search starts here:\n" "" _spoolcraftSearch "${_spoolcraftSearch}")
  string(REGEX REPLACE "\nEnd of search list\\..*" "" _spoolcraftSearch "${_spoolcraftSearch}")
  string(REPLACE "\n" ";" _spoolcraftSearch "${_spoolcraftSearch}")
  set(_spoolcraftDirs "")
  foreach(dir IN LISTS _spoolcraftSearch)
    string(STRIP "${dir}" dir)
    get_filename_component(dir "${dir}" REALPATH)
    if(dir STREQUAL "/usr/${SPOOLCRAFT_CROSS_TRIPLE}/include")
      list(APPEND _spoolcraftDirs "${SPOOLCRAFT_LIBC_ROOT}/include")
    elseif(NOT dir STREQUAL "/usr/include")
      list(APPEND _spoolcraftDirs "${dir}")
    endif()
  endforeach()
  set(CMAKE_${lang}_STANDARD_INCLUDE_DIRECTORIES ${_spoolcraftDirs})
  set(CMAKE_${lang}_FLAGS_INIT "-nostdinc ${SPOOLCRAFT_CROSS_FLAGS}")
endforeach()

set(_spoolcraftLinkFlags "-B${_spoolcraftLibDir}/ -L${_spoolcraftLibDir} -Wl,-rpath-link,${_spoolcraftLibDir} -static-libstdc++ -Wl,--gc-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_spoolcraftLinkFlags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_spoolcraftLinkFlags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_spoolcraftLinkFlags}")

# Compiled once into the sysroot and linked into every C++ binary (an object file on the link
# line is always taken, wherever the static libstdc++ comes).
set(_spoolcraftCompatSource "${CMAKE_CURRENT_LIST_DIR}/libc-single-threaded.c")
set(_spoolcraftCompatObject "${SPOOLCRAFT_SYSROOT}/spoolcraft/libc-single-threaded.o")
if(NOT EXISTS "${_spoolcraftCompatObject}" OR "${_spoolcraftCompatSource}" IS_NEWER_THAN "${_spoolcraftCompatObject}")
  file(MAKE_DIRECTORY "${SPOOLCRAFT_SYSROOT}/spoolcraft")
  execute_process(COMMAND ${CMAKE_C_COMPILER} -nostdinc -O2 -fPIC -c "${_spoolcraftCompatSource}"
      -o "${_spoolcraftCompatObject}"
    RESULT_VARIABLE _spoolcraftResult)
  if(NOT _spoolcraftResult EQUAL 0)
    message(FATAL_ERROR "Cannot compile ${_spoolcraftCompatSource}")
  endif()
endif()
set(CMAKE_CXX_STANDARD_LIBRARIES "${_spoolcraftCompatObject}")

# Only the sysroot is searched for target libraries and packages; programs run on the build
# machine. The build machine's header-only packages are not visible: its /usr/include holds
# x86-64 C library headers.
set(CMAKE_FIND_ROOT_PATH "${SPOOLCRAFT_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs ARM programs under qemu-user with the 2.31 runtime; SpoolcraftTesting.cmake adds
# a second run of each test against the build machine's cross runtime.
set(CMAKE_CROSSCOMPILING_EMULATOR ${SPOOLCRAFT_CROSS_QEMU} -L ${SPOOLCRAFT_LIBC_ROOT})
set(SPOOLCRAFT_HOST_LIBC_ROOT "/usr/${SPOOLCRAFT_CROSS_TRIPLE}")

# The runtime the binaries are linked against and ctest runs them on first.
set(SPOOLCRAFT_GLIBC_RUNTIME_VERSION 2.31)
# The module checks fail on any symbol version above this (SpoolcraftTesting.cmake): a module
# may ask for less than the runtime it was linked against.
set(SPOOLCRAFT_GLIBC_FLOOR 2.31)
# The plug-in asks for less still: 2.17 is the first glibc of 64-bit ARM, so the plug-in
# loads on any aarch64 system and on any armhf one since 2.17. It keeps to this by using no
# libm function whose symbol was renewed since (expf, exp2f, powf, logf in 2.27; exp, exp2,
# pow, log in 2.29: see dsp/FastMath.h and dsp/PreciseMath.h) and no newer thread calls.
set(SPOOLCRAFT_PLUGIN_GLIBC_FLOOR 2.17)
