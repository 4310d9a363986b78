# Runs the training program over the counted copy of the library and hands each object's counts to the compile of the
# same source for the library (cmake/profile_guided.cmake).
#
# cmake -DDRIVER=PROGRAM -DPROFILES=LIST -DMODULES=FOLDER -DWORK=FOLDER -DSTAMP=FILE -P profile_training.cmake
# LIST holds a line a source: where the counted object leaves its counts, a tab, and where the library's compile of
# that source looks for them. MODULES is where the language module lies, which the counted copy, lying elsewhere,
# finds through the system's search; WORK is the run's own settings and temporary folder.

file(STRINGS ${PROFILES} pairs)
# Counts add up over runs: every run starts from none, so that a profile holds one run's counts alone.
foreach(pair IN LISTS pairs)
    string(REPLACE "\t" ";" pair "${pair}")
    list(GET pair 0 counts)
    file(REMOVE ${counts})
endforeach()

# Some counts are addresses (the alignment of what is copied), which differ from run to run where the system places
# the program at random; they change nothing the compiler makes of them, but a profile that differs compiles its
# objects again. So the run goes without that, where the system has the tool for it and lets it work (a container
# may refuse it).
find_program(setarch setarch)
set(no_random_placement)
if(setarch)
    execute_process(COMMAND ${setarch} -R true RESULT_VARIABLE refused OUTPUT_QUIET ERROR_QUIET)
    if(refused EQUAL 0)
        set(no_random_placement ${setarch} -R)
    endif()
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/settings ${WORK}/temporary)
execute_process(COMMAND ${no_random_placement} ${CMAKE_COMMAND} -E env KODB_CONFIG_HOME=${WORK}/settings
    TMPDIR=${WORK}/temporary LD_LIBRARY_PATH=${MODULES} ${DRIVER}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The profile's training run failed (${result}): ${DRIVER}")
endif()

foreach(pair IN LISTS pairs)
    string(REPLACE "\t" ";" pair "${pair}")
    list(GET pair 0 counts)
    list(GET pair 1 profile)
    if(NOT EXISTS ${counts})
        message(FATAL_ERROR "The profile's training run left no counts in ${counts}")
    endif()
    # An unchanged profile keeps its time, so that its object is not compiled again.
    file(COPY_FILE ${counts} ${profile} ONLY_IF_DIFFERENT)
endforeach()
file(TOUCH ${STAMP})
