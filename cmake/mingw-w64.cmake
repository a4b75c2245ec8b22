# Cross-build for 64-bit Windows with Debian's MinGW-w64 (posix threads);
# tests run under Wine through CTest's cross-compiling emulator.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-compilers.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
find_program(WINE_PROGRAM NAMES wine64 wine)
if(WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_PROGRAM})
endif()

# Qt for Windows, which scripts/qt-windows.sh builds from Debian's source into a
# cache folder: TARROW_QT_PREFIX names it, or else the folder that script would
# build is taken when it is there. The host's Qt tools (moc, rcc, uic) serve the
# cross build.
if(NOT TARROW_QT_PREFIX AND NOT "$ENV{TARROW_QT_PREFIX}" STREQUAL "")
  set(TARROW_QT_PREFIX "$ENV{TARROW_QT_PREFIX}")
endif()
if(NOT TARROW_QT_PREFIX)
  execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/qt-windows.sh --prefix
                  OUTPUT_VARIABLE cached_qt OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(rc EQUAL 0 AND EXISTS "${cached_qt}/bin/qt-cmake")
    set(TARROW_QT_PREFIX ${cached_qt})
  endif()
endif()
if(TARROW_QT_PREFIX)
  set(TARROW_QT_PREFIX ${TARROW_QT_PREFIX} CACHE PATH "Qt for Windows (scripts/qt-windows.sh)")
  list(APPEND CMAKE_FIND_ROOT_PATH ${TARROW_QT_PREFIX})
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
