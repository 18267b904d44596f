# Unity builds in groups that keep file-local names apart.
#
# A unity build compiles several sources as one translation unit, so the Qt, standard and
# GoogleTest headers are parsed once per group instead of once per file. Many sources define
# helpers of the same name in anonymous namespaces or as static functions (`Bytes`, `decode`,
# `kNow`, ...). Two such files in one unit either fail to compile or, worse, silently turn two
# helpers into overloads of each other. So every source is scanned for the names it declares at
# file scope (clang-format keeps those in column 0: types, aliases, functions, constants,
# macros, names brought in by using-declarations), and the sources are put in groups where no
# two files share such a name. A file that opens a helper namespace with `using namespace N;`
# also counts N's names (from the headers given), since the directive would reach the files
# after it in the same unit. A name the scan misses can only make a group fail to compile
# (a redefinition or an ambiguous call), never change which helper a call reaches, unless it is
# an overload of another file's helper: those are declared in column 0 and so are found.
#
# A file that gives a class of its own a member or base of an anonymous-namespace type is compiled
# alone: inside a unity unit GCC takes it for a header and refuses that (-Wsubobject-linkage).
# Test files with an anonymous namespace and fixture tests (TEST_F, TEST_P: the test class derives
# from the fixture, usually a file-local one) are found by themselves; the other files are listed
# in QUILLMERE_UNITY_ALONE, relative to the source root.
#
# Off with -DQUILLMERE_UNITY=OFF (each source compiled alone, as before).
include_guard(GLOBAL)

option(QUILLMERE_UNITY "Compile sources in unity groups of unrelated files" ON)
set(QUILLMERE_UNITY_BATCH 8 CACHE STRING "Sources per unity group")
set(QUILLMERE_UNITY_ALONE
  src/base/NotificationCenter.cpp)

# quillmere_file_scope_names(FILE OUT [NAMESPACE_VAR]): the names FILE declares in column 0, or
# "-" for a file of fixture tests beside an anonymous namespace, which must be compiled alone.
# With NAMESPACE_VAR, the namespaces it opens with `using namespace` (other than std) go there.
function(quillmere_file_scope_names file out)
  file(READ ${file} text)
  # Lists split on ';' and brackets: keep the text free of them.
  string(REPLACE ";" "@" text "${text}")
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  if(text MATCHES "\nnamespace {" AND text MATCHES "\n(TEST_F|TEST_P|TYPED_TEST)\\(")
    set(${out} "-" PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCHALL "\n[A-Za-z#][^\n]*" lines "${text}")
  set(id "[A-Za-z_][A-Za-z0-9_]*")
  set(names)
  set(opened)
  foreach(line IN LISTS lines)
    string(SUBSTRING "${line}" 1 -1 line)
    if(line MATCHES "^using namespace (${id}(::${id})*) *@")
      set(ns ${CMAKE_MATCH_1})
      if(NOT ns MATCHES "^std(::|$)")
        list(APPEND opened ${ns})
      endif()
    elseif(line MATCHES "^(namespace|TEST|TYPED_TEST|INSTANTIATE|Q_|QTEST|return|public|private|protected|friend|extern \"C\")")
    elseif(line MATCHES "^#define +(${id})")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^(template *<.*> *)?(struct|class|union|enum class|enum) +(${id})")
      list(APPEND names ${CMAKE_MATCH_3})
    elseif(line MATCHES "^using +(${id}::)+(${id}) *@")
      list(APPEND names ${CMAKE_MATCH_2})
    elseif(line MATCHES "^using +(${id}) *=")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[^(=@]*[ *&](${id}) *[(={<@]")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(REMOVE_ITEM names main operator)
  set(${out} ${names} PARENT_SCOPE)
  if(ARGC GREATER 2)
    set(${ARGV2} ${opened} PARENT_SCOPE)
  endif()
endfunction()

# quillmere_unity_build(TARGET [NAMESPACE_HEADERS <headers>]): compiles TARGET's .cpp sources in
# unity groups of at most QUILLMERE_UNITY_BATCH files, no two of which declare the same
# file-scope name. NAMESPACE_HEADERS are read for the names of the namespaces the sources open.
function(quillmere_unity_build target)
  if(NOT QUILLMERE_UNITY)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "NAMESPACE_HEADERS" ${ARGN})
  # The names each helper namespace of the headers declares.
  set(namespaces)
  foreach(header IN LISTS ARG_NAMESPACE_HEADERS)
    file(STRINGS ${header} opens REGEX "^namespace [A-Za-z_][A-Za-z0-9_:]* {")
    if(NOT opens)
      continue()
    endif()
    quillmere_file_scope_names(${header} header_names)
    foreach(open IN LISTS opens)
      string(REGEX REPLACE "^namespace ([A-Za-z0-9_:]+) {.*" "\\1" ns "${open}")
      list(APPEND namespaces ${ns})
      list(APPEND quillmere_unity_ns_${ns} ${header_names})
    endforeach()
  endforeach()

  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(group_count 0)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${src})
      set(src ${dir}/${src})
    endif()
    # Sources with options of their own stay out of unity builds anyway.
    get_source_file_property(own_defs ${src} COMPILE_DEFINITIONS)
    get_source_file_property(own_opts ${src} COMPILE_OPTIONS)
    get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
    if(own_defs OR own_opts OR skip)
      continue()
    endif()
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${src})
    if(relative IN_LIST QUILLMERE_UNITY_ALONE)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    quillmere_file_scope_names(${src} names opened)
    if(names STREQUAL "-")
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    foreach(ns IN LISTS opened)
      if(ns IN_LIST namespaces)
        list(APPEND names ${quillmere_unity_ns_${ns}})
      endif()
    endforeach()
    # Groups that already hold a file declaring one of these names.
    set(taken)
    foreach(name IN LISTS names)
      list(APPEND taken ${quillmere_unity_name_${name}})
    endforeach()
    set(group 0)
    while(TRUE)
      if(group EQUAL group_count)
        set(quillmere_unity_size_${group} 0)
        math(EXPR group_count "${group_count} + 1")
      endif()
      if(quillmere_unity_size_${group} LESS QUILLMERE_UNITY_BATCH AND NOT group IN_LIST taken)
        break()
      endif()
      math(EXPR group "${group} + 1")
    endwhile()
    math(EXPR quillmere_unity_size_${group} "${quillmere_unity_size_${group}} + 1")
    foreach(name IN LISTS names)
      list(APPEND quillmere_unity_name_${name} ${group})
    endforeach()
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${target}_${group})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
