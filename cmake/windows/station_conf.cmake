# Writes the Windows station's tessaform.conf from the one of the Linux
# station: the same keys and words, with the Windows ticket printer program
# as the default shown.
#
#   cmake -DIN=station/tessaform.conf -DOUT=.../tessaform.conf -P station_conf.cmake
file(READ ${IN} text)
set(linux [=[
# The ticket printer program; it gets the ticket image path as its one
# argument. Linux: a script that prints through CUPS; Windows:
# dist\assets\printticket.exe.
# printer_program = dist/assets/printticket.sh
]=])
set(windows [=[
# The ticket printer program; it gets the ticket image path as its one
# argument. dist\assets\printticket.exe prints the image on the default
# Windows printer (set it in Settings > Printers & scanners).
# printer_program = dist\assets\printticket.exe
]=])
string(FIND "${text}" "${linux}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${IN} no longer holds the printer program's lines that ${CMAKE_CURRENT_LIST_FILE} replaces")
endif()
string(REPLACE "${linux}" "${windows}" text "${text}")
string(REPLACE "(/etc/hosts, or the Windows hosts file)"
               "(C:\\Windows\\System32\\drivers\\etc\\hosts)" text "${text}")
file(WRITE ${OUT} "${text}")
