# Fails when building spoolcraft_tools would run a tool (the demo renders, the reference
# pages) instead of only compiling and linking the tool programs.
execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t commands spoolcraft_tools
  OUTPUT_VARIABLE commands RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ninja could not list the commands of spoolcraft_tools")
endif()
foreach(pattern "render-demo\\.sh" "spoolcraft-docs [^ ]*spoolcraft\\.so")
  if(commands MATCHES "${pattern}")
    message(FATAL_ERROR "building spoolcraft_tools runs a tool: ${CMAKE_MATCH_0}")
  endif()
endforeach()
