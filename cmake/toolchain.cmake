# Compiler, linker and cache settings that every target shares.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

add_compile_options(
    -Wall -Wextra -Wnon-virtual-dtor -Werror -Wno-missing-field-initializers
    -ffp-contract=off # stored values depend on it
    -fno-semantic-interposition
    # Fatal reports name files from the root of the tree. The cache passes relative paths.
    -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/= -fmacro-prefix-map=../../=)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # With the optimizer on, g++ 12 raises these inside sound uses of the standard containers.
    add_compile_options(-Wno-restrict -Wno-maybe-uninitialized -Wno-stringop-overflow -Wno-stringop-overread
                        -Wno-array-bounds)
else()
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

if(KODB_SANITIZERS)
    add_compile_options(-fsanitize=${KODB_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${KODB_SANITIZERS})
    add_compile_definitions(KODB_SANITIZED)
endif()

find_program(KODB_MOLD mold)
if(KODB_MOLD)
    add_link_options(-fuse-ld=mold)
endif()

# Paths are made relative to the tree, so that checkouts share one cache.
find_program(KODB_CCACHE ccache)
if(KODB_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${KODB_CCACHE})
endif()

# Parsing these takes longer than compiling most of our sources.
set(KODB_PRECOMPILED_HEADERS
    <algorithm> <array> <cmath> <cstdint> <cstring> <functional> <limits> <map> <memory> <optional> <set> <span>
    <string> <string_view> <unordered_map> <unordered_set> <utility> <variant> <vector>)
