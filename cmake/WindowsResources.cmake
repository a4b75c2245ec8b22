# tarrow_windows_resources(TARGET DESCRIPTION): on Windows, gives the program
# TARGET its icon, its version (shown in Explorer's properties) and its manifest
# (long path names, the Windows versions it knows). Elsewhere, nothing.
function(tarrow_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(RC_NAME ${target})
  set(RC_FILE ${target}.exe)
  set(RC_DESCRIPTION ${description})
  set(RC_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/tarrow-midi-tool.ico)
  set(RC_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/tarrow.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS ${RC_ICON} ${RC_MANIFEST})
endfunction()
