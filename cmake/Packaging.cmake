# Installation and the .deb package: the window, the command-line tool, the
# desktop entry and the icon. Build the package with `cpack` in a build folder.
include(GNUInstallDirs)

if(TARROW_BUILD_GUI)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tarrow-midi-tool.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tarrow-midi-tool.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tarrow-midi-tool")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarrow MIDI Tool developers")
set(CPACK_PACKAGE_CONTACT "Tarrow MIDI Tool developers <tarrow-midi-tool@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor for the music library MIDIOUT.DLL of the Tarrow game collection")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Lists the 112 songs of the library, exports them as BIN sequences or Standard MIDI Files, "
    "replaces them from such files, moves the SysEx init block in and out and saves the rebuilt "
    "library. A Qt window (tarrow-midi-tool) and a command-line tool (tarrow-midi).")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The libraries the programs link come from dpkg-shlibdeps; what they load at run
# time is named here: Qt's platform plugins for the window, FluidSynth and
# libsndfile for playback and rendering.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(depends "")
if(TARROW_BUILD_GUI)
  list(APPEND depends "qt6-qpa-plugins")
endif()
if(TARROW_PLAYBACK)
  list(APPEND depends "${TARROW_RUNTIME_PACKAGES}")
endif()
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# Playback hears songs through SoundFonts it finds on the system: the General
# MIDI one for the GM renderings and the FM-chip one for the FM renderings.
if(TARROW_PLAYBACK)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fluid-soundfont-gm, opl3-soundfont")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "timgm6mb-soundfont")
endif()

include(CPack)
