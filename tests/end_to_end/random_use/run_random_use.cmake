# Makes a fresh catalogue of 500 products in WORK, then runs random-use on it with its own
# home and data folders.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home ${WORK}/runtime)
file(CHMOD ${WORK}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{HOME} ${WORK}/home)
set(ENV{XDG_DATA_HOME} ${WORK}/home)
set(ENV{XDG_RUNTIME_DIR} ${WORK}/runtime)
execute_process(COMMAND ${DEMO} ${WORK}/catalogo.db 500 OUTPUT_QUIET RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "demo-catalogue failed: ${made}")
endif()
# A loaded test machine is slower than a user's: the watchdog allows more there.
execute_process(COMMAND ${TOOL} --seed ${SEED} --actions ${ACTIONS} --hang-seconds 30 ${WORK}/catalogo.db
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "random-use failed: ${status}")
endif()
