# The build's version: the project version, and where the source is a git checkout not sitting
# exactly on that version's tag (vX.Y.Z), "+" and what `git describe` says about the commit:
#   1.0.0                 the tagged commit, or a tree without git
#   1.0.0+5.g1a2b3c4      five commits after the tag v1.0.0
#   1.0.0+g1a2b3c4        no tag v1.0.0 yet
#   ... .dirty            uncommitted changes in the tree
# The string is valid as a Debian version and in file names and URLs.
#
# Run at configure time (include) and at every build (script mode):
#   cmake -DSOURCE_DIR=DIR [-DBASE=X.Y.Z] [-DOUT_DIR=DIR] -P cmake/Version.cmake
# (BASE defaults to the version in SOURCE_DIR's CMakeLists.txt project() line.)
# It writes OUT_DIR/version.txt and OUT_DIR/Version.cpp only when the version changed, so a build
# with nothing new recompiles nothing. Without OUT_DIR it prints the version (scripts use that).

function(zundo_version source base out)
  set(v "${base}")
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS "${source}/.git")
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${source}" describe --tags --long --always --dirty=.dirty
                            --match "v${base}"
                    OUTPUT_VARIABLE d RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(rc EQUAL 0 AND d)
      string(REPLACE "." "\\." tag "v${base}")
      if(d MATCHES "^${tag}-0-g[0-9a-f]+$")
        # exactly the release
      elseif(d MATCHES "^${tag}-0-g[0-9a-f]+\\.dirty$")
        set(v "${base}+dirty")
      elseif(d MATCHES "^${tag}-([0-9]+)-(g[0-9a-f]+)(\\.dirty)?$")
        set(v "${base}+${CMAKE_MATCH_1}.${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
      elseif(d MATCHES "^([0-9a-f]+)(\\.dirty)?$")
        set(v "${base}+g${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
      endif()
    endif()
  endif()
  set(${out} "${v}" PARENT_SCOPE)
endfunction()

function(zundo_write_version source base dir)
  zundo_version("${source}" "${base}" v)
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/version.txt.new" "${v}\n")
  file(WRITE "${dir}/Version.cpp.new"
       "// Written by cmake/Version.cmake at build time.\n"
       "#include \"app/Version.h\"\n\n"
       "const char* zundoVersion() { return \"${v}\"; }\n")
  foreach(f version.txt Version.cpp)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${dir}/${f}.new" "${dir}/${f}")
    file(REMOVE "${dir}/${f}.new")
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT SOURCE_DIR)
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=DIR [-DBASE=X.Y.Z] [-DOUT_DIR=DIR] -P cmake/Version.cmake")
  endif()
  if(NOT BASE)
    file(STRINGS "${SOURCE_DIR}/CMakeLists.txt" line REGEX "^project\\(zundo VERSION [0-9.]+")
    if(NOT line MATCHES "VERSION ([0-9.]+)")
      message(FATAL_ERROR "${SOURCE_DIR}/CMakeLists.txt: no 'project(zundo VERSION X.Y.Z' line")
    endif()
    set(BASE "${CMAKE_MATCH_1}")
  endif()
  if(OUT_DIR)
    zundo_write_version("${SOURCE_DIR}" "${BASE}" "${OUT_DIR}")
  else()
    zundo_version("${SOURCE_DIR}" "${BASE}" v)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${v}")
  endif()
endif()
