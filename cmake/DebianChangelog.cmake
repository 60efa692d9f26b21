# Writes the Debian changelog the native package carries (gzip'd, as lintian wants it): one entry
# for this build, pointing to the game's own CHANGELOG.md.
#   cmake -DVERSION_FILE=build/version/version.txt -DOUT=.../changelog.gz -P cmake/DebianChangelog.cmake
# The date is SOURCE_DATE_EPOCH's when it is set (reproducible builds), else now.
file(STRINGS "${VERSION_FILE}" version LIMIT_COUNT 1)
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
get_filename_component(dir "${OUT}" DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" plain "${OUT}")
file(WRITE "${plain}"
  "zundo (${version}) unstable; urgency=medium\n\n"
  "  * This build of Zundo; what changed in the game is in CHANGELOG.md.gz.\n\n"
  " -- The Zundo developers <zundo@users.noreply.invalid>  ${date}\n")
execute_process(COMMAND gzip -9nf "${plain}" WORKING_DIRECTORY "${dir}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip ${plain} failed")
endif()
