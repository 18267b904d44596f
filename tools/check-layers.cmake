# The include rule of the layers of src/, bottom to top: the base helpers of base/, devices/,
# model/, the services of until/, controller/, and the application shell at the top of src/. A
# file may include headers of its own layer and of the layers below it, never of a layer above.
# The build links each layer as a library of its own and checks that each links with only the
# layers below it; this rule also catches a header above that is included only for its types or
# inline code. It reads the includes two ways:
#
# - as the compiler saw them (BUILD_DIR given, a Ninja build): every file each object of a
#   layer's library was compiled from, from the dependency files the compiler wrote (Ninja keeps
#   them in its log, read by tools/ninja-deps.py). This sees an include however it is written:
#   through a macro, with a comment or a line continuation inside the directive, or reached
#   through another header. The build runs it once the layers are compiled, before anything links
#   them.
#
#     cmake -DSOURCE_DIR=<src folder> -DBUILD_DIR=<build folder> -P check-layers.cmake
#
# - as written in the sources (no BUILD_DIR): the `#include "..."` and `#include <...>` lines of
#   every file, resolved as the compiler does (quoted ones beside the including file first, also
#   "../x.h", then from src/; angle-bracket ones from src/). It runs before anything compiles and
#   also covers a header that no file of its own layer includes, whose includes the compiler
#   therefore only ever sees from a layer above.
#
#     cmake -DSOURCE_DIR=<src folder> -P check-layers.cmake
#
# Headers outside src/ are not layers. Fails listing every offending include; passes silently.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check-layers: set SOURCE_DIR to the src folder")
endif()
set(layer_names "base helpers" "devices" "model" "services of until" "controller" "shell")
# The libraries of the layers, in the same order.
set(layer_libraries base devices model services controller core)
function(layer_of path out)
  if(path MATCHES "^base/")
    set(${out} 0 PARENT_SCOPE)
  elseif(path MATCHES "^devices/")
    set(${out} 1 PARENT_SCOPE)
  elseif(path MATCHES "^model/")
    set(${out} 2 PARENT_SCOPE)
  elseif(path MATCHES "^until/")
    set(${out} 3 PARENT_SCOPE)
  elseif(path MATCHES "^controller/")
    set(${out} 4 PARENT_SCOPE)
  else()
    set(${out} 5 PARENT_SCOPE)
  endif()
endfunction()

file(REAL_PATH ${SOURCE_DIR} root)
set(violations "")

if(BUILD_DIR)
  find_program(PYTHON3 python3 REQUIRED)
  execute_process(COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/ninja-deps.py ${BUILD_DIR}/.ninja_deps
                  OUTPUT_VARIABLE deps ERROR_VARIABLE deps_error RESULT_VARIABLE deps_result)
  if(NOT deps_result EQUAL 0)
    message(FATAL_ERROR "check-layers: the compiler's dependencies cannot be read: ${deps_error}")
  endif()
  # Only the lines that can matter: the outputs, and what they were built from inside a folder
  # named as the source folder (relative to the build folder or absolute).
  get_filename_component(root_name ${root} NAME)
  string(REPLACE ";" "," deps "${deps}")
  string(REGEX MATCHALL "(^|\n)([^ \t\n][^\n]*|[ \t]+[^\n]*${root_name}/[^\n]+)" lines
         "${deps}")
  set(checked 0)
  set(own -1)
  foreach(line ${lines})
    string(STRIP "${line}" line)
    if(line MATCHES "^CMakeFiles/quillmere_([a-z]+)\\.dir/([^:]+): #deps")
      list(FIND layer_libraries ${CMAKE_MATCH_1} own)
      set(object ${CMAKE_MATCH_2})
      set(source "")
      if(own GREATER_EQUAL 0)
        math(EXPR checked "${checked} + 1")
      endif()
    elseif(line MATCHES ": #deps [0-9]+$")
      set(own -1)  # an object of another target
    elseif(own GREATER_EQUAL 0)
      # As the compiler named it: relative to the build folder, or with "../" inside
      # ("devices/../model/x.h"); the folder it ends up in counts.
      cmake_path(ABSOLUTE_PATH line BASE_DIRECTORY ${BUILD_DIR} NORMALIZE OUTPUT_VARIABLE full)
      cmake_path(IS_PREFIX root ${full} NORMALIZE inside)
      if(NOT inside)
        continue()
      endif()
      file(RELATIVE_PATH path ${root} ${full})
      if(path MATCHES "\\.cpp$")
        if(NOT EXISTS ${full})
          # Ninja keeps the record of an object whose source has since moved or gone: what it
          # was compiled from is no longer part of any layer.
          set(own -1)
          continue()
        endif()
        # A source of the object (a unity object holds several): what follows until the next
        # one was first included by it.
        set(source ${path})
        continue()
      endif()
      layer_of(${path} target)
      if(target GREATER own)
        list(GET layer_names ${own} own_name)
        list(GET layer_names ${target} target_name)
        if(source)
          set(from "${source} (${own_name})")
        else()
          set(from "${object} (${own_name})")
        endif()
        string(APPEND violations "\n  ${from} includes ${path} (${target_name}), as compiled")
      endif()
    endif()
  endforeach()
  if(checked EQUAL 0)
    message(FATAL_ERROR "check-layers: the dependencies in ${BUILD_DIR} name no object of the "
                        "layers' libraries: build them first")
  endif()
else()
  file(GLOB_RECURSE files RELATIVE ${root} ${root}/*.h ${root}/*.cpp)
  foreach(file ${files})
    layer_of(${file} own)
    get_filename_component(dir ${root}/${file} DIRECTORY)
    file(STRINGS ${root}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">].*" "\\1;\\2" parsed
                           "${line}")
      list(GET parsed 0 quote)
      list(GET parsed 1 header)
      set(candidates ${root}/${header})
      if(quote STREQUAL "\"")
        list(PREPEND candidates ${dir}/${header})
      endif()
      set(resolved "")
      foreach(candidate ${candidates})
        if(EXISTS ${candidate} AND NOT IS_DIRECTORY ${candidate})
          file(REAL_PATH ${candidate} resolved)
          break()
        endif()
      endforeach()
      if(NOT resolved)
        continue()  # a system, library or generated header: not one of the layers
      endif()
      file(RELATIVE_PATH target_path ${root} ${resolved})
      if(target_path MATCHES "^\\.\\./")
        continue()  # outside src/
      endif()
      layer_of(${target_path} target)
      if(target GREATER own)
        list(GET layer_names ${own} own_name)
        list(GET layer_names ${target} target_name)
        string(APPEND violations
               "\n  ${file} (${own_name}) includes ${target_path} (${target_name})")
      endif()
    endforeach()
  endforeach()
endif()

if(violations)
  message(FATAL_ERROR "check-layers: includes that point up a layer:${violations}")
endif()
