# The include rule of the layers of src/, bottom to top: the base helpers of until/, devices/,
# model/, the services of until/, controller/, and the application shell at the top of src/. A
# file may include headers of its own layer and of the layers below it, never of a layer above.
# The build links each layer as a library of its own, which refuses calls into a layer above;
# this rule also catches a header above that is included only for its types or inline code.
# Includes are resolved as the compiler does: quoted ones beside the including file first (also
# "../x.h"), then from src/; angle-bracket ones from src/. Headers outside src/ are not layers.
#
#   cmake -DSOURCE_DIR=<src folder> -P check-layers.cmake
#
# Fails listing every offending include; passes silently.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check-layers: set SOURCE_DIR to the src folder")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/QuillmereBaseHelpers.cmake)
set(names ${QUILLMERE_BASE_HELPERS})
list(TRANSFORM names PREPEND "until/")
set(base_files ${names})
list(TRANSFORM base_files APPEND ".h")
list(TRANSFORM names APPEND ".cpp")
list(APPEND base_files ${names})

set(layer_names "base helpers" "devices" "model" "services of until" "controller" "shell")
function(layer_of path out)
  if(path IN_LIST base_files)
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
file(GLOB_RECURSE files RELATIVE ${root} ${root}/*.h ${root}/*.cpp)
set(violations "")
foreach(file ${files})
  layer_of(${file} own)
  get_filename_component(dir ${root}/${file} DIRECTORY)
  file(STRINGS ${root}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">].*" "\\1;\\2" parsed "${line}")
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

if(violations)
  message(FATAL_ERROR "check-layers: includes that point up a layer:${violations}")
endif()
