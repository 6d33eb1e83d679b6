# The Windows host (host/win32), cross-compiled with mingw-w64 as a build of its own inside
# this one, when the compiler is installed (scripts/setup installs it). Sets
# QUORIN_WIN32_DIR to the folder of its programs, or leaves it empty.
option(QUORIN_WIN32_HOST "Cross-compile the Windows host and test it under Wine" ON)

function(quorin_add_win32_host)
  set(QUORIN_WIN32_DIR "" PARENT_SCOPE)
  if(NOT QUORIN_WIN32_HOST)
    return()
  endif()
  find_program(QUORIN_MINGW_CXX x86_64-w64-mingw32-g++-posix)
  find_program(QUORIN_MINGW_RC x86_64-w64-mingw32-windres)
  if(NOT QUORIN_MINGW_CXX OR NOT QUORIN_MINGW_RC)
    message(STATUS "No mingw-w64 compiler: the Windows host is not built")
    return()
  endif()
  include(ExternalProject)
  set(dir "${CMAKE_BINARY_DIR}/win32")
  set(launcher "")
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    set(launcher "-DCMAKE_CXX_COMPILER_LAUNCHER:STRING=${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
  ExternalProject_Add(quorin_win32
    SOURCE_DIR "${CMAKE_SOURCE_DIR}/host/win32"
    BINARY_DIR "${dir}"
    CMAKE_GENERATOR Ninja
    CMAKE_CACHE_ARGS
      "-DCMAKE_TOOLCHAIN_FILE:FILEPATH=${CMAKE_SOURCE_DIR}/cmake/mingw-w64.cmake"
      "-DCMAKE_BUILD_TYPE:STRING=Release"
      "-DQUORIN_SOURCE_DIR:PATH=${CMAKE_SOURCE_DIR}"
      "-DQUORIN_VERSION:STRING=${QUORIN_VERSION}"
      ${launcher}
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS "${dir}/Quorin.exe" "${dir}/quorin_win32_unit_tests.exe" "${dir}/quorin_win32_probe.exe"
  )
  set(QUORIN_WIN32_DIR "${dir}" PARENT_SCOPE)
endfunction()
