# Puts what `brontle help` prints into the help's page on the command line, between its markers,
# so the user guide lists the commands the program has.
#   cmake -DCLI=<brontle> -DPAGE=<command-line.html> -P HelpCommandList.cmake
execute_process(COMMAND ${CLI} help OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CLI} help failed (${rc})")
endif()
string(REPLACE "&" "&amp;" listing "${listing}")
string(REPLACE "<" "&lt;" listing "${listing}")
string(REPLACE ">" "&gt;" listing "${listing}")
file(READ ${PAGE} page)
string(FIND "${page}" "<!-- commands:begin -->" from)
string(FIND "${page}" "<!-- commands:end -->" to)
if(from EQUAL -1 OR to EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no commands:begin and commands:end markers")
endif()
string(SUBSTRING "${page}" 0 ${from} head)
string(SUBSTRING "${page}" ${to} -1 tail)
file(WRITE ${PAGE} "${head}<!-- commands:begin -->\n<pre>\n${listing}</pre>\n${tail}")
