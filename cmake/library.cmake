# libkodb.so: every source under src/. A room joins the build by existing.

file(GLOB_RECURSE KODB_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp)

# The library's objects, compiled as one: TARGET from SOURCES, with the includes, precompiled headers and visibility
# that every part of the library shares.
function(kodb_add_objects target)
    add_library(${target} OBJECT ${ARGN})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/include ${KODB_PRIVATE_INCLUDE_DIRS})
    target_link_libraries(${target} PUBLIC kodb_dependencies)
    target_precompile_headers(${target} PRIVATE ${KODB_PRECOMPILED_HEADERS})
    if(NOT KODB_BUILD_TESTS AND NOT KODB_BUILD_FUZZERS)
        set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    endif()
endfunction()

# A dimension's or a text's layout runs once through a long chain of small routines spread over these rooms (the
# annotations, texts and their styles, fonts, annotation scales, the formatting of units), and little else: the
# shipped build optimizes them across their files, so that the chain's calls are made in line where they pay. Only
# these rooms: an optimization across the whole library would make every change to any source relink all of it.
set(KODB_LINK_OPTIMIZED_ROOMS annotation text symbols/dim_styles symbols/text_styles objects/scales fonts
    foundation/formatting)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT KODB_SANITIZERS)
    set(link_optimized_sources)
    foreach(room IN LISTS KODB_LINK_OPTIMIZED_ROOMS)
        file(GLOB_RECURSE room_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${room}/*.cpp)
        list(APPEND link_optimized_sources ${room_sources})
    endforeach()
    set_source_files_properties(${link_optimized_sources} PROPERTIES COMPILE_OPTIONS -flto=auto)
    set(link_optimized ON)
    include(cmake/profile_guided.cmake)
endif()

kodb_add_objects(kodb_objects ${KODB_SOURCES})
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/engine/version.cpp PROPERTIES
    COMPILE_DEFINITIONS KODB_VERSION="${PROJECT_VERSION}")

add_library(kodb SHARED)
add_library(KoDb::kodb ALIAS kodb)
target_link_libraries(kodb PRIVATE kodb_objects)
if(profile_guided)
    target_link_libraries(kodb PRIVATE kodb_profiled_objects)
endif()
target_compile_features(kodb PUBLIC cxx_std_20)
target_include_directories(kodb PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
set_target_properties(kodb PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
target_link_options(kodb PRIVATE LINKER:-Bsymbolic-functions)
if(link_optimized)
    target_link_options(kodb PRIVATE -flto=auto)
endif()

# The shipped library lays its hot routines out first, together, in the order cmake/hot_code.txt lists them (what
# making, editing, undoing, saving and reading lines run, and a dimension's rebuild), each from the start of a 64-byte
# line. In the order of the files, any change anywhere moved where those routines fell in the processor's instruction
# cache: a change to none of them could leave nine of a line's routines in one set of the cache, each evicting the
# next, and the making of a line some 8 % slower. Each routine gets a section of its own, and gold takes the order of
# the sections from a file; scripts/hot_code.py writes the list again. The list starts on a page, behind a routine
# aligned to one, since a line's set in the cache follows from its address within its page.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT KODB_SANITIZERS)
    find_program(KODB_GOLD ld.gold)
    if(KODB_GOLD)
        set(hot_code_order ${CMAKE_BINARY_DIR}/hot_code_order.txt)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/hot_code.txt)
        file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/hot_code.txt hot_routines REGEX "^[^#]")
        # A routine that a profile found hot lies in a section of that name.
        set(hot_sections)
        foreach(routine IN LISTS hot_routines)
            string(APPEND hot_sections ".text.${routine}\n.text.hot.${routine}\n")
        endforeach()
        # Then the rest of what a profile found hot; the last pattern takes every other section, which so comes
        # after the listed ones, in the order of the files, the parts that the compiler split off as cold with them.
        file(CONFIGURE OUTPUT ${hot_code_order} CONTENT ".text.kodb_hot_code_start\n${hot_sections}.text.hot.*\n.text*\n"
            @ONLY)
        target_sources(kodb PRIVATE ${PROJECT_SOURCE_DIR}/cmake/hot_code_start.cpp)
        set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/hot_code_start.cpp PROPERTIES COMPILE_OPTIONS
            -ffunction-sections)
        target_compile_options(kodb_objects PRIVATE -ffunction-sections -falign-functions=64)
        if(profile_guided)
            target_compile_options(kodb_profiled_objects PRIVATE -ffunction-sections -falign-functions=64)
            target_compile_options(kodb_training_objects PRIVATE -ffunction-sections -falign-functions=64)
        endif()
        # The link's map tells which object each routine's code came from (scripts/profiled_sources.py).
        target_link_options(kodb PRIVATE -ffunction-sections -falign-functions=64 -fuse-ld=gold
            LINKER:--section-ordering-file=${hot_code_order} LINKER:-Map=${CMAKE_BINARY_DIR}/libkodb.map)
        set_property(TARGET kodb APPEND PROPERTY LINK_DEPENDS ${hot_code_order})
    else()
        message(STATUS "No gold linker: the library's hot routines lie in the order of their files")
    endif()
endif()
if(NOT KODB_SANITIZERS) # a sanitizer's runtime lives in the program, not in the library
    target_link_options(kodb PRIVATE LINKER:-z,defs)
endif()
