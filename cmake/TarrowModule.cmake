# tarrow_module(NAME DEPS...): a static library from every .cpp in src/NAME. A part
# of a module (NAME app/window) is the library tarrow_app_window.
function(tarrow_module name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  string(REPLACE "/" "_" target tarrow_${name})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARGN} PRIVATE tarrow_warnings)
endfunction()

# tarrow_test(NAME DEPS...): one GoogleTest binary from every .cpp in tests/NAME
# (tests/app/window: test_app_window).
function(tarrow_test name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" name ${name})
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARGN} tarrow_testsupport GTest::gtest_main tarrow_warnings)
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator, list the tests when ctest runs rather than while building.
    set(discovery_mode PRE_TEST)
  else()
    set(discovery_mode POST_BUILD)
  endif()
  # One variable only: the discovery splits a list of them into separate properties.
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 300 DISCOVERY_MODE ${discovery_mode} NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "TARROW_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
