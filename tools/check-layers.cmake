# The layer rule of the sources: devices/ -> model/ -> until/ -> controller/ -> the application
# shell at the top of src/. A file may include headers of its own layer and of the layers below
# it, never of a layer above. The few places where a lower layer uses the base helpers of until/
# (the keyed archive, the byte, date and text helpers, notifications, translation, the audit
# writer) or the archivable copies of model/ are named below, one by one, so that any new upward
# include fails the check instead of slipping in.
#
#   cmake -DSOURCE_DIR=<src folder> -P check-layers.cmake
#
# Fails listing every offending include; passes silently.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check-layers: set SOURCE_DIR to the src folder")
endif()

# Base helpers of until/ that every layer may use.
set(BASE_HELPERS
  until/Archivable.h until/ArchiveClassRegistry.h until/KeyedArchiver.h until/KeyedUnarchiver.h
  until/DateHelper.h until/NumberHelper.h until/StringHelper.h until/NotificationCenter.h
  until/LocalizedStringManager.h until/Constants.h)
# Archivable copies of audit entries and signatures that a logger carries in its archive.
set(DEVICE_MODEL_HEADERS model/DeviceLabelModel.h model/UserLogModel.h)
# Single includes that cross upward, each with its reason:
#   the USB configuration screen opens the firmware dialog, which lives with the window shell.
set(KNOWN_EXCEPTIONS "controller/usb/DeviceConfigViewController.cpp>ProgressVC.h")

function(layer_of path out)
  if(path MATCHES "^devices/")
    set(${out} 0 PARENT_SCOPE)
  elseif(path MATCHES "^model/")
    set(${out} 1 PARENT_SCOPE)
  elseif(path MATCHES "^until/")
    set(${out} 2 PARENT_SCOPE)
  elseif(path MATCHES "^controller/")
    set(${out} 3 PARENT_SCOPE)
  else()
    set(${out} 4 PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(violations "")
foreach(file ${files})
  layer_of(${file} own)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" header "${line}")
    if(NOT EXISTS ${SOURCE_DIR}/${header})
      continue()  # a generated or a neighbouring file, not one of the layers
    endif()
    layer_of(${header} target)
    if(target LESS_EQUAL own)
      continue()
    endif()
    if(own LESS 2 AND header IN_LIST BASE_HELPERS)
      continue()
    endif()
    if(own EQUAL 0 AND header IN_LIST DEVICE_MODEL_HEADERS)
      continue()
    endif()
    if("${file}>${header}" IN_LIST KNOWN_EXCEPTIONS)
      continue()
    endif()
    string(APPEND violations "\n  ${file} includes ${header}")
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "check-layers: includes that point up a layer:${violations}")
endif()
