# The shipped library compiles the rooms that it optimizes across their files with a profile of their own code, taken
# by the build itself: a dimension's rebuild runs some five hundred routines of those rooms once each, with their
# error roads and rare branches laid between the roads it takes, so that it fetches far more of the code than it
# runs. With a profile the compiler lays each routine's taken roads together and splits off what never ran.
#
# The build compiles those rooms twice. First with counters (bench/training): a copy of the library with them,
# libkodb_training.so, and a small program of ours that rebuilds dimensions and lays out texts in it, which the
# build runs (cmake/profile_training.cmake). Then from the counts that run left, for the library itself. Only these
# rooms: the rest of the library, and so a line's making, editing, undoing, saving and reading, is compiled as
# without a profile. What the run never reached is compiled as without one too (-fprofile-partial-training), and
# nothing in a profile changes what the code computes.
#
# The rooms that lines share with dimensions (the objects, the entities, the block records) hold much of what a rebuild
# runs, but compiling one from the profile would change a line's code too. So of those, only the sources that
# cmake/profiled_sources.txt lists are compiled from it: a rebuild runs their code and no road of a line runs any, as
# scripts/profiled_sources.py found from callgrind runs and the link's map. That list is checked in, as the hot
# routines' is, since taking it needs valgrind and some minutes; a listed source that is no more is passed over.
#
# Included from library.cmake for the release build with g++; it takes those rooms' sources (link_optimized_sources)
# and the listed ones out of KODB_SOURCES and sets profile_guided.

include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fprofile-partial-training KODB_HAS_PARTIAL_TRAINING)
if(NOT KODB_HAS_PARTIAL_TRAINING)
    message(STATUS "The compiler cannot profile only part of a program: the release library is built without a profile")
    return()
endif()
set(profile_guided ON)
list(REMOVE_ITEM KODB_SOURCES ${link_optimized_sources})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/profiled_sources.txt)
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/profiled_sources.txt listed_sources REGEX "^[^#]")
set(shared_room_sources)
foreach(source IN LISTS listed_sources)
    if("${PROJECT_SOURCE_DIR}/${source}" IN_LIST KODB_SOURCES)
        list(APPEND shared_room_sources ${PROJECT_SOURCE_DIR}/${source})
    else()
        message(STATUS "cmake/profiled_sources.txt lists ${source}, which is no source of the library's other rooms")
    endif()
endforeach()
list(REMOVE_ITEM KODB_SOURCES ${shared_room_sources})

# The counted copy of the library and the program that trains it; they lie in a folder of their own.
set(KODB_PROFILED_SOURCES ${link_optimized_sources} ${shared_room_sources})
add_subdirectory(bench/training ${PROJECT_BINARY_DIR}/profile_training)

# Where each counted object leaves its counts, and where the compiler looks for them when it compiles the same source
# for the library: beside each object, under its own name.
kodb_add_objects(kodb_profiled_objects ${KODB_PROFILED_SOURCES})
# What the run never reached has no counts, of which the compiler speaks for every routine and call: no fault here.
# These sources give every other warning, as an error, where they are compiled with counters.
target_compile_options(kodb_profiled_objects PRIVATE -fprofile-use -fprofile-partial-training -w)
file(RELATIVE_PATH training_up ${PROJECT_SOURCE_DIR}/bench/training ${PROJECT_SOURCE_DIR})
string(REPLACE ".." "__" training_up "${training_up}")
set(training_objects ${PROJECT_BINARY_DIR}/profile_training/CMakeFiles/kodb_training_objects.dir/${training_up})
set(profiled_objects ${PROJECT_BINARY_DIR}/CMakeFiles/kodb_profiled_objects.dir)
set(profile_pairs)
set(profiles)
foreach(source IN LISTS KODB_PROFILED_SOURCES)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    string(APPEND profile_pairs "${training_objects}/${relative}.gcda\t${profiled_objects}/${relative}.gcda\n")
    list(APPEND profiles ${profiled_objects}/${relative}.gcda)
    # A profile that the training run leaves unchanged compiles nothing again.
    set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${profiled_objects}/${relative}.gcda)
endforeach()
set(profile_list ${PROJECT_BINARY_DIR}/profile_training/profiles.tsv)
file(CONFIGURE OUTPUT ${profile_list} CONTENT "${profile_pairs}" @ONLY)

add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/profile_training/trained BYPRODUCTS ${profiles}
    COMMAND ${CMAKE_COMMAND} -DDRIVER=$<TARGET_FILE:kodb_profile_training> -DPROFILES=${profile_list}
        -DMODULES=$<TARGET_FILE_DIR:kodb_language>
        -DWORK=${PROJECT_BINARY_DIR}/profile_training/run -DSTAMP=${PROJECT_BINARY_DIR}/profile_training/trained
        -P ${PROJECT_SOURCE_DIR}/cmake/profile_training.cmake
    DEPENDS kodb_profile_training kodb_training kodb_language ${PROJECT_SOURCE_DIR}/cmake/profile_training.cmake
        ${profile_list}
    COMMENT "Training the profile of the dimension and text rooms" VERBATIM)
add_custom_target(kodb_profile DEPENDS ${PROJECT_BINARY_DIR}/profile_training/trained)
add_dependencies(kodb_profiled_objects kodb_profile)
