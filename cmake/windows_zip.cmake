# Lays out the Windows zip in STAGE and zips it into ZIP, all in one folder
# NAME: the programs WINDOW and SEND stripped, the font FONT, the sample
# message and the help page as they are, and the texts with Windows' line
# ends, so that Notepad shows them whole. Run by the target windows_zip:
#   cmake -DNAME= -DSTAGE= -DZIP= -DSTRIP= -DWINDOW= -DSEND= -DFONT= -DSOURCE=
#         -DUNIFONT_COPYRIGHT= -DGPL2_TEXT= -P windows_zip.cmake
set(folder ${STAGE}/${NAME})
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${folder})

foreach(program ${WINDOW} ${SEND})
  get_filename_component(name ${program} NAME)
  execute_process(COMMAND ${STRIP} -o ${folder}/${name} ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(COPY ${FONT} ${SOURCE}/res/leddata.txt ${SOURCE}/res/korvane.html DESTINATION ${folder})

# windows_text(FROM TO [BOM]): FROM with CR LF line ends; BOM marks a UTF-8
# text as such for the editors that would read it in the ANSI code page.
function(windows_text from to)
  file(READ ${from} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  if(ARGN STREQUAL BOM)
    string(ASCII 239 187 191 bom)
    set(text "${bom}${text}")
  endif()
  file(WRITE ${folder}/${to} "${text}")
endfunction()
windows_text(${SOURCE}/packaging/README-windows.txt README.txt BOM)
windows_text(${SOURCE}/LICENSE LICENSE.txt)
windows_text(${UNIFONT_COPYRIGHT} UNIFONT-COPYRIGHT.txt)
windows_text(${GPL2_TEXT} GPL-2.txt)

file(REMOVE ${ZIP})
file(GLOB files RELATIVE ${STAGE} ${folder}/*)
list(SORT files)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${files}
  WORKING_DIRECTORY ${STAGE} COMMAND_ERROR_IS_FATAL ANY)
