# What keeps the full build short on a two-core machine: a fast linker when one is
# installed, and the Qt, QCoro and standard headers nearly every file includes compiled
# once per set of compile flags instead of once per file.

include(CheckLinkerFlag)

# mold, else lld, else the compiler's default linker.
function(quorin_use_fast_linker)
  foreach(linker IN ITEMS mold lld)
    check_linker_flag(CXX "-fuse-ld=${linker}" QUORIN_LINKER_${linker})
    if(QUORIN_LINKER_${linker})
      add_link_options("-fuse-ld=${linker}")
      return()
    endif()
  endforeach()
endfunction()

# ccache, set up so that two clones of the tree can share their objects: paths under the
# folder that holds both the sources and the build are hashed relative to the build
# folder (base_dir), the working folder is left out of the hash (the objects' debug
# paths are made relative below, so nothing in them names it), and the files that use a
# precompiled header are cached too (its defines and time macros are the same for every
# user). The precompiled header itself comes from the cache in another clone, so the
# files that hash it find their objects there as well.
function(quorin_use_ccache)
  find_program(CCACHE_PROGRAM ccache)
  if(NOT CCACHE_PROGRAM)
    return()
  endif()
  # The deepest folder holding both trees; never the file system's root, under which the
  # system's headers would be rewritten too.
  set(base "${CMAKE_SOURCE_DIR}")
  while(NOT base STREQUAL "/")
    string(FIND "${CMAKE_BINARY_DIR}/" "${base}/" at)
    if(at EQUAL 0)
      break()
    endif()
    get_filename_component(base "${base}" DIRECTORY)
  endwhile()
  if(base STREQUAL "/")
    set(base "${CMAKE_SOURCE_DIR}")
  endif()
  set(CMAKE_CXX_COMPILER_LAUNCHER
    "${CMAKE_COMMAND};-E;env;CCACHE_BASEDIR=${base};CCACHE_NOHASHDIR=1;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CCACHE_PROGRAM}"
    PARENT_SCOPE)
endfunction()

# Debug information and __FILE__ name the files relative to the trees, so an object is
# the same whichever clone compiled it (and so a cached one is right in every clone).
function(quorin_use_relative_file_paths)
  add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=" "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=")
endfunction()

option(QUORIN_PRECOMPILED_HEADERS "Precompile the headers most files include" ON)

set(QUORIN_PCH_CORE_HEADERS
  <algorithm> <chrono> <functional> <memory> <optional> <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QList> <QLoggingCategory> <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer>
  <QUrl> <QUrlQuery>)
set(QUORIN_PCH_CORO_HEADERS <qcoro/qcorotask.h>)
set(QUORIN_PCH_WIDGETS_HEADERS <QApplication> <QPainter> <QVBoxLayout> <QWidget>)

# One owner of a precompiled header: a library of one empty file whose header other
# targets reuse.
function(_quorin_add_pch_owner name)
  cmake_parse_arguments(OWNER "" "" "HEADERS;NEEDS" ${ARGN})
  add_library(${name} STATIC "${CMAKE_SOURCE_DIR}/cmake/pch_owner.cpp")
  target_link_libraries(${name} PRIVATE quorin_config ${OWNER_NEEDS})
  target_precompile_headers(${name} PRIVATE ${OWNER_HEADERS})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  set_property(TARGET ${name} PROPERTY QUORIN_PCH_NEEDS quorin_config ${OWNER_NEEDS})
endfunction()

# The owners of one flag set, the largest header first; every other target reuses the
# largest header whose libraries it links. The targets of the folder this is called in
# and of its children compile with the owners' flags. HEADERS go into the Widgets owner,
# for targets that also link the LINKS.
function(quorin_add_pch_owners prefix)
  if(NOT QUORIN_PRECOMPILED_HEADERS)
    return()
  endif()
  cmake_parse_arguments(PCH "" "" "HEADERS;LINKS" ${ARGN})
  _quorin_add_pch_owner(${prefix}_pch_widgets
    HEADERS ${QUORIN_PCH_CORE_HEADERS} ${QUORIN_PCH_CORO_HEADERS} ${QUORIN_PCH_WIDGETS_HEADERS} ${PCH_HEADERS}
    NEEDS Qt6::Widgets QCoro6::Core ${PCH_LINKS})
  _quorin_add_pch_owner(${prefix}_pch_coro
    HEADERS ${QUORIN_PCH_CORE_HEADERS} ${QUORIN_PCH_CORO_HEADERS}
    NEEDS Qt6::Core QCoro6::Core)
  _quorin_add_pch_owner(${prefix}_pch_core
    HEADERS ${QUORIN_PCH_CORE_HEADERS}
    NEEDS Qt6::Core)
  set_property(GLOBAL APPEND PROPERTY QUORIN_PCH_GROUPS
    "${CMAKE_CURRENT_SOURCE_DIR}|${prefix}_pch_widgets,${prefix}_pch_coro,${prefix}_pch_core")
  set_property(GLOBAL APPEND PROPERTY QUORIN_PCH_OWNERS
    ${prefix}_pch_widgets ${prefix}_pch_coro ${prefix}_pch_core)
endfunction()

# Every target reachable from `target` through its link libraries (direct links memoised).
function(_quorin_link_closure target out)
  set(closure)
  set(queue "${target}")
  while(queue)
    list(POP_FRONT queue next)
    get_property(known GLOBAL PROPERTY QUORIN_DIRECT_LINKS_${next} SET)
    if(known)
      get_property(direct GLOBAL PROPERTY QUORIN_DIRECT_LINKS_${next})
    else()
      _quorin_direct_links("${next}" direct)
      set_property(GLOBAL PROPERTY QUORIN_DIRECT_LINKS_${next} "${direct}")
    endif()
    foreach(link IN LISTS direct)
      if(NOT link IN_LIST closure)
        list(APPEND closure "${link}")
        list(APPEND queue "${link}")
      endif()
    endforeach()
  endwhile()
  set(${out} "${closure}" PARENT_SCOPE)
endfunction()

function(_quorin_targets_in dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    _quorin_targets_in("${child}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# Gives each compiled target the largest owner header of its flag set that it can use.
# Left alone: targets with flags of their own (sanitizers, hidden visibility) and targets
# without Qt or the shared compile options.
function(quorin_reuse_precompiled_headers)
  if(NOT QUORIN_PRECOMPILED_HEADERS)
    return()
  endif()
  get_property(groups GLOBAL PROPERTY QUORIN_PCH_GROUPS)
  get_property(all_owners GLOBAL PROPERTY QUORIN_PCH_OWNERS)
  _quorin_targets_in("${CMAKE_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR target IN_LIST all_owners)
      continue()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
    if(options MATCHES "sanitize" OR visibility)
      continue()
    endif()
    # The deepest group folder holding the target's folder sets its flags.
    get_target_property(dir ${target} SOURCE_DIR)
    set(owners)
    set(best "")
    foreach(group IN LISTS groups)
      string(REPLACE "|" ";" parts "${group}")
      list(GET parts 0 group_dir)
      list(GET parts 1 group_owners)
      string(LENGTH "${group_dir}" length)
      string(LENGTH "${best}" best_length)
      string(FIND "${dir}/" "${group_dir}/" at)
      if(at EQUAL 0 AND length GREATER_EQUAL best_length)
        set(best "${group_dir}")
        string(REPLACE "," ";" owners "${group_owners}")
      endif()
    endforeach()
    _quorin_link_closure(${target} closure)
    foreach(owner IN LISTS owners)
      get_target_property(needs ${owner} QUORIN_PCH_NEEDS)
      set(fits TRUE)
      foreach(need IN LISTS needs)
        if(NOT need IN_LIST closure)
          set(fits FALSE)
        endif()
      endforeach()
      if(fits)
        target_precompile_headers(${target} REUSE_FROM ${owner})
        break()
      endif()
    endforeach()
  endforeach()
endfunction()

# Unity builds: each target's files compile in batches of QUORIN_UNITY_BATCH_SIZE, one
# compiler run a batch, so the headers and the templates they share are parsed,
# instantiated and emitted once a batch instead of once a file. Files that cannot share a
# batch are listed in cmake/unity_opt_outs.cmake. Tests use larger batches (see
# tests/CMakeLists.txt).
option(QUORIN_UNITY_BUILD "Compile each target's files in batches" ON)
set(QUORIN_UNITY_BATCH_SIZE 8 CACHE STRING "Files in one batch of a unity build")
set(QUORIN_TEST_UNITY_BATCH_SIZE 32 CACHE STRING "Files in one batch of a test or peer target's unity build")
macro(quorin_use_unity_build)
  if(QUORIN_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${QUORIN_UNITY_BATCH_SIZE})
    # In a batch every file but the batch's own counts as a header, so a test fixture
    # in an anonymous namespace would be reported as a header type used by its tests.
    add_compile_options(-Wno-subobject-linkage)
  endif()
endmacro()

# Marks the files of cmake/unity_opt_outs.cmake, in every target that compiles them.
function(quorin_apply_unity_opt_outs)
  if(NOT QUORIN_UNITY_BUILD)
    return()
  endif()
  include("${CMAKE_SOURCE_DIR}/cmake/unity_opt_outs.cmake")
  set(wanted)
  foreach(file IN LISTS QUORIN_UNITY_OPT_OUTS)
    list(APPEND wanted "${CMAKE_SOURCE_DIR}/${file}")
  endforeach()
  set(found)
  _quorin_targets_in("${CMAKE_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    if(NOT sources)
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${dir}")
      if(path IN_LIST wanted)
        set_source_files_properties("${path}" TARGET_DIRECTORY ${target}
          PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        list(APPEND found "${path}")
      endif()
    endforeach()
  endforeach()
  foreach(path IN LISTS wanted)
    if(NOT path IN_LIST found)
      message(FATAL_ERROR "cmake/unity_opt_outs.cmake names ${path}, which no target compiles")
    endif()
  endforeach()
endfunction()

# Qt Test defines each test target's source and build folders (for QFINDTESTDATA, which no
# test here uses) on every file it compiles: absolute paths that would keep a compiler
# cache from serving one clone's test objects to another. The tests find their data
# through quorin_build_paths() instead.
function(quorin_drop_test_data_dirs)
  get_target_property(definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${definitions}")
endfunction()
