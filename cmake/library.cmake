# libkodb.so: every source under src/. A room joins the build by existing.

file(GLOB_RECURSE KODB_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp)

add_library(kodb_objects OBJECT ${KODB_SOURCES})
target_include_directories(kodb_objects PUBLIC ${PROJECT_SOURCE_DIR}/include ${KODB_PRIVATE_INCLUDE_DIRS})
target_link_libraries(kodb_objects PUBLIC kodb_dependencies)
target_precompile_headers(kodb_objects PRIVATE ${KODB_PRECOMPILED_HEADERS})
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/engine/version.cpp PROPERTIES
    COMPILE_DEFINITIONS KODB_VERSION="${PROJECT_VERSION}")
if(NOT KODB_BUILD_TESTS AND NOT KODB_BUILD_FUZZERS)
    set_target_properties(kodb_objects PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endif()

add_library(kodb SHARED)
add_library(KoDb::kodb ALIAS kodb)
target_link_libraries(kodb PRIVATE kodb_objects)
target_compile_features(kodb PUBLIC cxx_std_20)
target_include_directories(kodb PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
set_target_properties(kodb PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
target_link_options(kodb PRIVATE LINKER:-Bsymbolic-functions)
if(NOT KODB_SANITIZERS) # a sanitizer's runtime lives in the program, not in the library
    target_link_options(kodb PRIVATE LINKER:-z,defs)
endif()
