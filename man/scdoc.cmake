# cmake -D SCDOC=... -D SOURCE=page.scd -D PAGE=page -P scdoc.cmake: scdoc
# reads its page on standard input and writes the roff on standard output.
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_FILE ${PAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${PAGE})
  message(FATAL_ERROR "scdoc could not make ${PAGE} from ${SOURCE}")
endif()
