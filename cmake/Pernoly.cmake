# One static library per folder; its sources are every .cpp in the folder.
function(pernoly_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(APPEND _srcs ${ARG_EXTRA_SOURCES})
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest executable per test folder.
function(pernoly_test_folder folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  # Fixture sources are libraries of their own (see tests/CMakeLists.txt).
  list(FILTER _srcs EXCLUDE REGEX "TestSupport\\.cpp$")
  if(NOT _srcs)
    return()
  endif()
  set(_exe test_${folder})
  add_executable(${_exe} ${_srcs})
  target_link_libraries(${_exe} PRIVATE ${ARG_DEPS} testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${_exe} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
    ENVIRONMENT "PERNOLY_SOURCE_DIR=${PROJECT_SOURCE_DIR};PERNOLY_PYTHON=/usr/bin/python3")
endfunction()

# Compiles the Java sources of one applet folder into the build's Helpers folder, and fails the
# build when the class files javac writes differ from CLASSES (the generator's support list):
#   pernoly_add_java_classes(name SOURCE_DIR dir CLASSES A.class B$1.class ...)
find_program(PERNOLY_JAVAC javac)
function(pernoly_add_java_classes name)
  cmake_parse_arguments(ARG "" "SOURCE_DIR" "CLASSES" ${ARGN})
  if(NOT PERNOLY_JAVAC)
    message(FATAL_ERROR "javac was not found (Debian package default-jdk)")
  endif()
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${ARG_SOURCE_DIR}/*.java)
  set(_out ${PROJECT_BINARY_DIR}/bin/Helpers)
  set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.classes)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DJAVAC=${PERNOLY_JAVAC} -DSOURCE_DIR=${ARG_SOURCE_DIR} -DOUTPUT_DIR=${_out}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name}.javac "-DCLASSES=${ARG_CLASSES}"
            -P ${PROJECT_SOURCE_DIR}/cmake/JavaClasses.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${_sources} ${PROJECT_SOURCE_DIR}/cmake/JavaClasses.cmake
    COMMENT "Compiling the ${name} applet classes"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${_stamp})
  add_dependencies(pernoly_support ${name})
endfunction()
