# Compiles a folder of Java sources for the applets and checks that javac wrote exactly the
# expected class files (javac adds synthetic classes for some constructs, and the generators
# publish a fixed list). Run as a script:
#   cmake -DJAVAC=... -DSOURCE_DIR=... -DOUTPUT_DIR=... -DWORK_DIR=... "-DCLASSES=A.class;B$1.class"
#         -P JavaClasses.cmake
foreach(_v JAVAC SOURCE_DIR OUTPUT_DIR WORK_DIR CLASSES)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "JavaClasses.cmake: ${_v} is not set")
  endif()
endforeach()

file(GLOB_RECURSE _sources ${SOURCE_DIR}/*.java)
if(NOT _sources)
  message(FATAL_ERROR "No Java sources in ${SOURCE_DIR}")
endif()
list(SORT _sources)

# A fresh folder, so a class file left from an earlier build cannot hide a difference.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(
  COMMAND ${JAVAC} --release 8 -encoding UTF-8 -Xlint:-options -d ${WORK_DIR} ${_sources}
  RESULT_VARIABLE _rc
  OUTPUT_VARIABLE _out
  ERROR_VARIABLE _out)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "javac failed for ${SOURCE_DIR}:\n${_out}")
endif()

file(GLOB_RECURSE _written RELATIVE ${WORK_DIR} ${WORK_DIR}/*.class)
list(SORT _written)
set(_expected ${CLASSES})
list(SORT _expected)
if(NOT _written STREQUAL _expected)
  set(_extra ${_written})
  list(REMOVE_ITEM _extra ${_expected})
  set(_missing ${_expected})
  list(REMOVE_ITEM _missing ${_written})
  string(REPLACE ";" " " _extra "${_extra}")
  string(REPLACE ";" " " _missing "${_missing}")
  message(FATAL_ERROR "The class files of ${SOURCE_DIR} differ from the generator's support list.\n"
                      "  written but not listed: ${_extra}\n  listed but not written: ${_missing}")
endif()

file(MAKE_DIRECTORY ${OUTPUT_DIR})
foreach(_c ${_written})
  file(COPY_FILE ${WORK_DIR}/${_c} ${OUTPUT_DIR}/${_c} ONLY_IF_DIFFERENT)
endforeach()
