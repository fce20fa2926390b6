# Writes the package's copyright file, in Debian's machine-readable format,
# from LICENSE: the holder comes from LICENSE's copyright line and the
# licence text is LICENSE's text after that line. LICENSE stays plain MIT
# text for people reading the source; this keeps the two from drifting.
#
# cmake -DLICENSE=path/to/LICENSE -DOUTPUT=path/to/copyright -P copyright.cmake
if(NOT LICENSE OR NOT OUTPUT)
  message(FATAL_ERROR "usage: cmake -DLICENSE=... -DOUTPUT=... -P copyright.cmake")
endif()
file(READ "${LICENSE}" text)

string(REGEX MATCH "(^|\n)Copyright \\([cC]\\) ([^\n]+)\n" line "${text}")
if(NOT line)
  message(FATAL_ERROR "${LICENSE} has no line 'Copyright (c) YEAR HOLDER'")
endif()
set(holder "${CMAKE_MATCH_2}")

# The licence text proper: everything after the copyright line, without the
# blank lines around it.
string(FIND "${text}" "${line}" start)
string(LENGTH "${line}" length)
math(EXPR start "${start} + ${length}")
string(SUBSTRING "${text}" ${start} -1 body)
string(REGEX REPLACE "^\n+" "" body "${body}")
string(REGEX REPLACE "\n+$" "" body "${body}")
if(NOT body MATCHES "^Permission is hereby granted")
  message(FATAL_ERROR "${LICENSE}: the text after the copyright line is not the MIT licence")
endif()

# Continuation lines of a field start with a space; an empty line is " .".
string(REPLACE "\n" "\n " body " ${body}")
string(REGEX REPLACE "\n \n" "\n .\n" body "${body}")
string(REGEX REPLACE "\n \n" "\n .\n" body "${body}")

file(WRITE "${OUTPUT}.tmp"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: orbitane

Files: *
Copyright: ${holder}
License: Expat
${body}
")
# Only a changed file gets a new time stamp, so nothing downstream rebuilds
# for nothing.
configure_file("${OUTPUT}.tmp" "${OUTPUT}" COPYONLY)
file(REMOVE "${OUTPUT}.tmp")
