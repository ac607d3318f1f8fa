# What `cmake --install` puts where, below the install prefix:
#   <SPOOLCRAFT_PLUGIN_FOLDER_DESTINATION>/      the plug-in folder as the workstation expects it:
#     plugin.json, spoolcraft.so                 (component plugin)
#     Content/                                   the factory tapes, native builds only (component content):
#                                                sampled from FluidR3_GM when installed, else synthesised
#   bin/spoolcraft-render, -live, -tapes, -docs  native builds only (component tools)
#   bin/spoolcraft-probe                         every build (component probe)
#   share/doc/spoolcraft/                        README and the reference pages (component tools)
# scripts/package.sh builds the per-device archives from these components.
include(GNUInstallDirs)

set(SPOOLCRAFT_PLUGIN_FOLDER_DESTINATION "lib/vst/Spoolcraft" CACHE STRING
  "Where below the install prefix the plug-in folder goes")
option(SPOOLCRAFT_INSTALL_DEMO_CONTENT "Write the factory tapes into the installed plug-in folder (native builds)" ON)
set(SPOOLCRAFT_INSTALL_CONTENT "auto" CACHE STRING
  "Which tapes cmake --install writes: gm (sampled from Debian's fluid-soundfont-gm), synth, or auto (gm when installed)")
set_property(CACHE SPOOLCRAFT_INSTALL_CONTENT PROPERTY STRINGS auto gm synth)

install(TARGETS spoolcraft LIBRARY DESTINATION ${SPOOLCRAFT_PLUGIN_FOLDER_DESTINATION} COMPONENT plugin)
install(FILES ${PROJECT_SOURCE_DIR}/tools/tapes/plugin.json DESTINATION ${SPOOLCRAFT_PLUGIN_FOLDER_DESTINATION}
  COMPONENT plugin)
install(TARGETS spoolcraft-probe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT probe)

if(TARGET spoolcraft-render)
  install(TARGETS spoolcraft-render spoolcraft-live spoolcraft-tapes spoolcraft-docs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/parameters.md
    ${PROJECT_SOURCE_DIR}/docs/programs.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tools)
  if(SPOOLCRAFT_INSTALL_DEMO_CONTENT)
    # A Content/ that holds anything is the user's: it is kept, never written over.
    install(CODE "
      set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${SPOOLCRAFT_PLUGIN_FOLDER_DESTINATION}\")
      file(GLOB held \"\${folder}/Content/*\")
      if(held)
        message(STATUS \"Kept: \${folder}/Content (it is not empty)\")
      else()
        execute_process(COMMAND \"$<TARGET_FILE:spoolcraft-tapes>\" factory --content ${SPOOLCRAFT_INSTALL_CONTENT} \"\${folder}\"
          OUTPUT_VARIABLE written OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR \"spoolcraft-tapes factory failed for \${folder}\")
        endif()
        message(STATUS \"\${written}\")
      endif()" COMPONENT content)
  endif()
endif()
