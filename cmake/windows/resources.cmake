# Windows resources of a shipped program: the version of this build (the
# project's), a manifest (UTF-8 as the program's code page, Windows 10 and 11,
# long paths, no elevation asked for) and optionally an icon.
#
#   tf_windows_resources(TARGET NAME Station DESCRIPTION "..." [ICON file.ico])
function(tf_windows_resources target)
  cmake_parse_arguments(RES "" "NAME;DESCRIPTION;ICON" "" ${ARGN})
  set(RES_VERSION ${PROJECT_VERSION})
  set(RES_VERSION_DOTS ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
  set(RES_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
  set(RES_FILE ${target}.exe)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(RES_MANIFEST ${out}.manifest)
  if(RES_ICON)
    set(RES_ICON_LINE "1 ICON \"${RES_ICON}\"")
  else()
    set(RES_ICON_LINE "")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest.in ${RES_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in ${out}.rc @ONLY)
  target_sources(${target} PRIVATE ${out}.rc)
  set_property(SOURCE ${out}.rc APPEND PROPERTY OBJECT_DEPENDS ${RES_MANIFEST} ${RES_ICON})
endfunction()
