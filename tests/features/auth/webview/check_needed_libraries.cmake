cmake_minimum_required(VERSION 3.25)
# Fails when the shared library LIBRARY needs (DT_NEEDED) a library whose name matches
# FORBIDDEN: app.so must start without Qt WebEngine, which only the web view library links.
#   cmake -DLIBRARY=<file> -DFORBIDDEN=<regex> -P check_needed_libraries.cmake
find_program(READELF readelf REQUIRED)
execute_process(COMMAND "${READELF}" -d "${LIBRARY}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "readelf cannot read ${LIBRARY}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed "${dynamic}")
if(NOT needed)
  message(FATAL_ERROR "${LIBRARY} needs no libraries at all: not a dynamic library?")
endif()
foreach(entry IN LISTS needed)
  if(entry MATCHES "${FORBIDDEN}")
    message(FATAL_ERROR "${LIBRARY} needs ${entry}")
  endif()
endforeach()
