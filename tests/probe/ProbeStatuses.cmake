# The probe program's answers and exit statuses as a user or a script meets them (run with
# -DPROBE=<program> -DPLUGIN=<module> -DEMPTY=<a folder without content> and, for ARM
# builds, -DEMULATOR=<runner>): --help and --version on standard output with status 0,
# usage errors 2, a module that plays silence 5.
cmake_minimum_required(VERSION 3.25)
separate_arguments(runner NATIVE_COMMAND "${EMULATOR}")
file(MAKE_DIRECTORY ${EMPTY})
set(failures "")
function(expect name status stream part)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MPC_PLUGIN_FOLDER=${EMPTY} ${runner} ${PROBE} ${ARGN}
    RESULT_VARIABLE got OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(stream STREQUAL "out")
    set(text "${out}")
  else()
    set(text "${err}")
  endif()
  string(FIND "${text}" "${part}" at)
  if(NOT got STREQUAL "${status}" OR at EQUAL -1)
    string(APPEND failures "${name}: status ${got} (want ${status}), ${stream} lacks '${part}'\n  out: ${out}\n  err: ${err}\n")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

expect(version 0 out "spoolcraft-probe 1." --version)
expect(help 0 out "Exit status:\n  0  the module opened and played a sound\n  1  a file, plug-in or value could not be used\n  2  the command line is wrong" --help)
expect(nothing 2 err "usage: spoolcraft-probe <module.so>")
expect(unknown_option 2 err "unknown option --bogus" --bogus)
expect(bad_key 2 err "the key is a number from 0 to 127" ${PLUGIN} 200)
expect(silent_module 5 out "(silent: is its Content/ folder in place?)" ${PLUGIN})
expect(no_module 1 err "cannot open" ${EMPTY}/none.so)
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
