# spoolcraft_shape_module(<target> <version script>)
# Shapes a MODULE library the way a host loads it: named <target>.so without the "lib"
# prefix, hidden symbols, only the version script's names exported, and its own C++ runtime
# (the device's libstdc++ version is unknown). libgcc_s stays shared: every glibc system has
# it, and the static unwinder would call _dl_find_object, which needs glibc 2.35.
# Sanitizer builds keep libstdc++ shared and allow undefined symbols: the sanitizer runtime
# and its interceptors live in the test program that dlopens the module.
function(spoolcraft_shape_module target versionScript)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${versionScript})
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${versionScript}
    -Wl,--exclude-libs,ALL
    -Wl,--as-needed
    -Wl,--gc-sections)
  if(NOT SPOOLCRAFT_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -Wl,--no-undefined)
  endif()
endfunction()

# spoolcraft_collect_targets(<variable> <source folder>)
# Every target defined in a folder and the folders below it.
function(spoolcraft_collect_targets variable folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    spoolcraft_collect_targets(more ${subfolder})
    list(APPEND targets ${more})
  endforeach()
  set(${variable} ${targets} PARENT_SCOPE)
endfunction()
