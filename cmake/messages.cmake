# The messages of the library: each room keeps its own in messages.tsv, a table with one message a line: its number,
# its name and its text, separated by tabs. The text stands as between the quotes of a C string (\n, \" and \\ as
# there). Lines that start with # are comments. From each table the build writes the room's messages.h under
# KODB_GENERATED_DIR, as KODB_MESSAGE(number, name, "text") lines, which the code includes as before
# ("symbols/layers/messages.h") and the language resource module gathers into its table.

set(KODB_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated/src)
# What code inside the project includes from besides the public headers: the private headers, and those written here.
set(KODB_PRIVATE_INCLUDE_DIRS ${PROJECT_SOURCE_DIR}/src ${KODB_GENERATED_DIR})

# kodb_write_messages(TABLE RELATIVE HEADER): writes HEADER from TABLE (src/RELATIVE), touching it only when its contents change.
function(kodb_write_messages table relative header)
    file(READ ${table} content)
    # Kept out of list splitting: the separators of CMake's lists and what escapes or groups them.
    string(REPLACE "\\" "<kodb-backslash>" content "${content}")
    string(REPLACE ";" "<kodb-semicolon>" content "${content}")
    string(REPLACE "[" "<kodb-open>" content "${content}")
    string(REPLACE "]" "<kodb-close>" content "${content}")
    string(REPLACE "\r" "" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")

    set(out "// Written by the build from src/${relative}: edit that table, not this file.\n#pragma once\n\n")
    string(APPEND out "#include \"foundation/basics/message.h\"\n\n")
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(line STREQUAL "")
            string(APPEND out "\n")
        elseif(line MATCHES "^#(.*)$")
            string(APPEND out "//${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^([0-9]+)\t([A-Za-z_][A-Za-z0-9_]*)\t(.*)$")
            set(id ${CMAKE_MATCH_1})
            set(name ${CMAKE_MATCH_2})
            set(text "${CMAKE_MATCH_3}")
            if(text MATCHES "\t")
                message(FATAL_ERROR "${table}:${number}: a tab inside a message's text (write it as \\t)")
            endif()
            string(REPLACE "<kodb-backslash><kodb-backslash>" "" bare "${text}")
            string(REPLACE "<kodb-backslash>\"" "" bare "${bare}")
            if(bare MATCHES "\"" OR bare MATCHES "<kodb-backslash>$")
                message(FATAL_ERROR "${table}:${number}: write a quote inside a message's text as \\\" and a backslash as \\\\")
            endif()
            string(APPEND out "KODB_MESSAGE(${id}, ${name}, \"${text}\")\n")
        else()
            message(FATAL_ERROR "${table}:${number}: not a message (number, name and text, separated by tabs)")
        endif()
    endforeach()

    string(REPLACE "<kodb-backslash>" "\\" out "${out}")
    string(REPLACE "<kodb-semicolon>" ";" out "${out}")
    string(REPLACE "<kodb-open>" "[" out "${out}")
    string(REPLACE "<kodb-close>" "]" out "${out}")
    file(WRITE ${header}.new "${out}")
    file(COPY_FILE ${header}.new ${header} ONLY_IF_DIFFERENT)
    file(REMOVE ${header}.new)
endfunction()

file(GLOB_RECURSE KODB_MESSAGE_TABLES CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src
     ${PROJECT_SOURCE_DIR}/src/*/messages.tsv)
list(SORT KODB_MESSAGE_TABLES)
set(KODB_MESSAGE_HEADERS "")
foreach(table IN LISTS KODB_MESSAGE_TABLES)
    string(REGEX REPLACE "\\.tsv$" ".h" header ${table})
    kodb_write_messages(${PROJECT_SOURCE_DIR}/src/${table} ${table} ${KODB_GENERATED_DIR}/${header})
    list(APPEND KODB_MESSAGE_HEADERS ${header})
    # An edit of a table writes its header again at the next build.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${table})
endforeach()
