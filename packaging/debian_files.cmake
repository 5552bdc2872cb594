# cmake -DCHANGELOG=... -DLICENSE=... -DMAINTAINER=... -DOUT_DIR=... -P debian_files.cmake
# Writes OUT_DIR/changelog (Debian format, one entry per "## VERSION (DATE)"
# heading of CHANGELOG.md) and OUT_DIR/copyright (machine-readable, from LICENSE).

# Read a file as a list of its lines, empty lines and semicolons kept.
function(read_lines path out_var)
  file(READ ${path} content)
  string(REPLACE ";" "<semicolon>" content "${content}")
  string(REPLACE "\n" ";" content "${content}")
  set(${out_var} "${content}" PARENT_SCOPE)
endfunction()

read_lines(${CHANGELOG} lines)
set(out "")
set(entry_open FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9][0-9.]*) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
    if(entry_open)
      string(APPEND out "\n -- ${MAINTAINER}  ${entry_date}\n\n")
    endif()
    set(version ${CMAKE_MATCH_1})
    execute_process(COMMAND env LC_ALL=C date -u -R -d "${CMAKE_MATCH_2} 00:00:00"
                    OUTPUT_VARIABLE entry_date OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND out "quill (${version}) unstable; urgency=medium\n\n")
    set(entry_open TRUE)
  elseif(entry_open AND line MATCHES "^- (.*)$")
    string(APPEND out "  * ${CMAKE_MATCH_1}\n")
  elseif(entry_open AND line MATCHES "^  +(.*)$")
    string(APPEND out "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(NOT entry_open)
  message(FATAL_ERROR "${CHANGELOG} has no \"## VERSION (YYYY-MM-DD)\" entry")
endif()
string(APPEND out "\n -- ${MAINTAINER}  ${entry_date}\n")
string(REPLACE "<semicolon>" ";" out "${out}")
file(WRITE ${OUT_DIR}/changelog "${out}")

# The licence text becomes the Expat licence paragraph: every line indented,
# empty lines written as " .".
read_lines(${LICENSE} license_lines)
set(holder "")
set(text "")
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(holder ${CMAKE_MATCH_1})
  endif()
  if(line STREQUAL "")
    string(APPEND text " .\n")
  else()
    string(APPEND text " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "( \\.\n)+$" "" text "${text}")
string(REPLACE "<semicolon>" ";" text "${text}")
file(WRITE ${OUT_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: quill
Upstream-Contact: ${MAINTAINER}

Files: *
Copyright: ${holder}
License: Expat
${text}")
