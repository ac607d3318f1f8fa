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

# spoolcraft_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENVIRONMENT ...])
# One test executable, one CTest entry. Every test knows where the built plug-in is
# (SPOOLCRAFT_PLUGIN) so host-side tests load the shipped module, not the static library.
function(spoolcraft_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE spoolcraft_core GTest::gtest_main ${T_LIBS})
  add_dependencies(${name} spoolcraft)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "SPOOLCRAFT_PLUGIN=$<TARGET_FILE:spoolcraft>;${T_ENVIRONMENT}")
endfunction()

# spoolcraft_add_benchmark(<name> SOURCES ... [LIBS ...])
# Google Benchmark programs, built natively only; they are run by hand, not by ctest.
find_package(benchmark QUIET)
function(spoolcraft_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(CMAKE_CROSSCOMPILING OR NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE spoolcraft_core benchmark::benchmark ${B_LIBS})
endfunction()
