# GoogleTest is built from the distribution's sources with the project's own compiler, so
# the same suite builds for the native and the cross targets.
set(SPOOLCRAFT_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
if(NOT TARGET GTest::gtest_main)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${SPOOLCRAFT_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Third-party code: its warnings are not ours to fix, and -Werror must not stop on them.
  foreach(gtest_target gtest gtest_main)
    if(TARGET ${gtest_target})
      target_compile_options(${gtest_target} PRIVATE -w)
    endif()
  endforeach()
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()

# spoolcraft_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENVIRONMENT ...] [TIMEOUT s]
#                      [NO_NEON_RUN])
# One test executable, one CTest entry. Every test knows where the built plug-in is
# (SPOOLCRAFT_PLUGIN) so host-side tests load the shipped module, not the static library.
# ARM builds run the executable under qemu twice: on the glibc 2.31 runtime the binaries are
# linked against (<name>) and on the build machine's newer cross runtime (<name>.host-glibc).
# NO_NEON_RUN: where the toolchain names a processor without Advanced SIMD (armhf), a third
# run (<name>.no-neon) emulates that processor, so the plug-in detects it and plays its plain
# path; SPOOLCRAFT_EXPECTED_SIMD tells the test which path each run should have chosen.
# Labels in use: threads (exercises real threads; always run under ThreadSanitizer),
# slow (more than a few seconds; skipped by the tsan preset), host-glibc (the second ARM run),
# no-neon (the third armhf run).
function(spoolcraft_add_gtest name)
  cmake_parse_arguments(T "NO_NEON_RUN" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE spoolcraft_core GTest::gtest_main ${T_LIBS})
  add_dependencies(${name} spoolcraft)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set(environment "SPOOLCRAFT_PLUGIN=$<TARGET_FILE:spoolcraft>;${T_ENVIRONMENT}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "${environment}")
  if(CMAKE_CROSSCOMPILING AND SPOOLCRAFT_HOST_LIBC_ROOT)
    # SPOOLCRAFT_GLIBC_RUNTIME tells a test which runtime qemu was meant to give it.
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "SPOOLCRAFT_GLIBC_RUNTIME=${SPOOLCRAFT_GLIBC_RUNTIME_VERSION}")
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 qemu)
    add_test(NAME ${name}.host-glibc COMMAND ${qemu} -L ${SPOOLCRAFT_HOST_LIBC_ROOT} $<TARGET_FILE:${name}>)
    set_tests_properties(${name}.host-glibc PROPERTIES
      TIMEOUT ${T_TIMEOUT}
      LABELS "${T_LABELS};host-glibc"
      ENVIRONMENT "${environment};SPOOLCRAFT_GLIBC_RUNTIME=host")
    if(T_NO_NEON_RUN AND SPOOLCRAFT_NO_NEON_CPU)
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "SPOOLCRAFT_EXPECTED_SIMD=neon")
      set_property(TEST ${name}.host-glibc APPEND PROPERTY ENVIRONMENT "SPOOLCRAFT_EXPECTED_SIMD=neon")
      add_test(NAME ${name}.no-neon
        COMMAND ${qemu} -cpu ${SPOOLCRAFT_NO_NEON_CPU} -L ${SPOOLCRAFT_LIBC_ROOT} $<TARGET_FILE:${name}>)
      set_tests_properties(${name}.no-neon PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_LABELS};no-neon"
        ENVIRONMENT "${environment};SPOOLCRAFT_GLIBC_RUNTIME=${SPOOLCRAFT_GLIBC_RUNTIME_VERSION};SPOOLCRAFT_EXPECTED_SIMD=plain")
    endif()
  endif()
endfunction()

# spoolcraft_add_module_checks(<module target> EXPORTS <symbol>... [GLIBC_FLOOR x.y]
#                              [LAYERS <static library target>...])
# Reads the built module with the target's binutils: it defines exactly the given dynamic
# symbols, needs no library beyond the C runtime, and (ARM builds) no glibc symbol version
# above GLIBC_FLOOR, by default the build's floor. Sanitizer builds check the exports only.
# On 32-bit ARM, <target>.neon-confined reads the LAYERS' objects and the module: NEON code
# only in the files compiled for it, and none of their weak copies in the VFP code.
function(spoolcraft_add_module_checks target)
  cmake_parse_arguments(C "" "GLIBC_FLOOR" "EXPORTS;LAYERS" ${ARGN})
  set(floor ${SPOOLCRAFT_GLIBC_FLOOR})
  if(C_GLIBC_FLOOR)
    set(floor ${C_GLIBC_FLOOR})
  endif()
  set(check ${PROJECT_SOURCE_DIR}/scripts/check-module.sh)
  set(module $<TARGET_FILE:${target}>)
  add_test(NAME ${target}.exports COMMAND bash ${check} exports ${CMAKE_NM} ${module} ${C_EXPORTS})
  set(tests ${target}.exports)
  if(NOT SPOOLCRAFT_SANITIZE)
    add_test(NAME ${target}.needed COMMAND bash ${check} needed ${CMAKE_READELF} ${module})
    list(APPEND tests ${target}.needed)
  endif()
  if(SPOOLCRAFT_GLIBC_FLOOR)
    add_test(NAME ${target}.glibc-${floor} COMMAND bash ${check} glibc ${CMAKE_OBJDUMP} ${module} ${floor})
    list(APPEND tests ${target}.glibc-${floor})
  endif()
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "arm" AND C_LAYERS)
    set(archives)
    foreach(layer IN LISTS C_LAYERS)
      list(APPEND archives $<TARGET_FILE:${layer}>)
    endforeach()
    add_test(NAME ${target}.neon-confined
      COMMAND bash ${check} neon-confined ${CMAKE_OBJDUMP} ${module} ${CMAKE_NM} ${CMAKE_READELF} ${archives})
    list(APPEND tests ${target}.neon-confined)
  endif()
  set_tests_properties(${tests} PROPERTIES LABELS binary TIMEOUT 60)
endfunction()

# spoolcraft_json: nlohmann/json for tests of every target. It is header-only, so the cross
# builds get a copy of the build machine's headers (its /usr/include is not on their path).
if(NOT TARGET spoolcraft_json AND EXISTS /usr/include/nlohmann/json.hpp)
  add_library(spoolcraft_json INTERFACE)
  if(CMAKE_CROSSCOMPILING)
    file(COPY /usr/include/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/host-headers)
    target_include_directories(spoolcraft_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/host-headers)
  else()
    find_package(nlohmann_json REQUIRED)
    target_link_libraries(spoolcraft_json INTERFACE nlohmann_json::nlohmann_json)
  endif()
endif()

# spoolcraft_add_benchmark(<name> SOURCES ... [LIBS ...])
# Google Benchmark programs, built natively only into <build>/benchmarks; they are run by
# hand, not by ctest. The target "benchmarks" builds all of them.
find_package(benchmark QUIET)
if(SPOOLCRAFT_BUILD_BENCHMARKS AND benchmark_FOUND AND NOT CMAKE_CROSSCOMPILING AND NOT TARGET benchmarks)
  add_custom_target(benchmarks)
endif()
function(spoolcraft_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET benchmarks)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE spoolcraft_core benchmark::benchmark ${B_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
  add_dependencies(benchmarks ${name})
endfunction()
