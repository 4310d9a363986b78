# Runs a replay with a temporary folder of its own and fails when anything is left in that folder after it ends:
# the work folders of fuzz targets and the library's scratch files go with their process.
# cmake -DREPLAY=program -DCORPUS=folder -DSCRATCH=folder -P replay_leaves_nothing.cmake

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${SCRATCH} ${REPLAY} ${CORPUS} RESULT_VARIABLE result
                OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the replay failed: ${result}")
endif()
file(GLOB left ${SCRATCH}/*)
file(REMOVE_RECURSE ${SCRATCH})
if(left)
    message(FATAL_ERROR "left in the temporary folder: ${left}")
endif()
