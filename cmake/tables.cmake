# Tables that the code keeps as data: tab-separated lines under src/, from which the build writes the headers that
# the code includes, under KODB_GENERATED_DIR at the table's own path. Lines that start with # are comments and
# stand in the header as comments; blank lines stay. A header is touched only when its contents change, and an edit
# of a table writes its header again at the next build.
#
# - messages.tsv, the messages of a room: number, name and text. The text stands as between the quotes of a C
#   string (\n, \" and \\ as there). The room's messages.h holds them as KODB_MESSAGE(number, name, "text") lines,
#   which the code includes as "symbols/layers/messages.h" and the language resource module gathers into its table.
# - NAME.tsv, any other table, names values: its first line is the head of an enum ("enum GroupCode :
#   std::int16_t"), each line after it a name and its value, and a third column a comment on the line. NAME.h holds
#   the enum, for the source that includes it where the enum belongs (inside its anonymous namespace, say).

set(KODB_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated/src)
# What code inside the project includes from besides the public headers: the private headers, and those written here.
set(KODB_PRIVATE_INCLUDE_DIRS ${PROJECT_SOURCE_DIR}/src ${KODB_GENERATED_DIR})

# The lines of a table, with what would confuse CMake's lists (; [ ] \) stood in for; kodb_restore_table_text puts
# them back.
function(kodb_read_table table out)
    file(READ ${table} content)
    string(REPLACE "\\" "<kodb-backslash>" content "${content}")
    string(REPLACE ";" "<kodb-semicolon>" content "${content}")
    string(REPLACE "[" "<kodb-open>" content "${content}")
    string(REPLACE "]" "<kodb-close>" content "${content}")
    string(REPLACE "\r" "" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(kodb_write_table_header relative header body)
    set(out "// Written by the build from src/${relative}: edit that table, not this file.\n#pragma once\n\n${body}")
    string(REPLACE "<kodb-backslash>" "\\" out "${out}")
    string(REPLACE "<kodb-semicolon>" ";" out "${out}")
    string(REPLACE "<kodb-open>" "[" out "${out}")
    string(REPLACE "<kodb-close>" "]" out "${out}")
    file(WRITE ${header}.new "${out}")
    file(COPY_FILE ${header}.new ${header} ONLY_IF_DIFFERENT)
    file(REMOVE ${header}.new)
endfunction()

# kodb_write_messages(TABLE RELATIVE HEADER): the messages.h of a room from its messages.tsv (src/RELATIVE).
function(kodb_write_messages table relative header)
    kodb_read_table(${table} lines)
    set(body "#include \"foundation/basics/message.h\"\n\n")
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(line STREQUAL "")
            string(APPEND body "\n")
        elseif(line MATCHES "^#(.*)$")
            string(APPEND body "//${CMAKE_MATCH_1}\n")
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
            string(APPEND body "KODB_MESSAGE(${id}, ${name}, \"${text}\")\n")
        else()
            message(FATAL_ERROR "${table}:${number}: not a message (number, name and text, separated by tabs)")
        endif()
    endforeach()
    kodb_write_table_header(${relative} ${header} "${body}")
endfunction()

# kodb_write_values(TABLE RELATIVE HEADER): the enum of a table of named values (src/RELATIVE).
function(kodb_write_values table relative header)
    kodb_read_table(${table} lines)
    set(body "")
    set(head "")
    set(blank "") # blank lines are kept only between lines
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(line STREQUAL "")
            string(APPEND blank "\n")
            continue()
        endif()
        string(APPEND body "${blank}")
        set(blank "")
        if(line MATCHES "^#(.*)$")
            if(head)
                string(APPEND body "    //${CMAKE_MATCH_1}\n")
            else()
                string(APPEND body "//${CMAKE_MATCH_1}\n")
            endif()
        elseif(NOT head)
            if(NOT line MATCHES "^enum( class)?( [A-Za-z_][A-Za-z0-9_]*)? : [A-Za-z_:0-9]+$")
                message(FATAL_ERROR "${table}:${number}: a table of values starts with the head of its enum")
            endif()
            set(head "${line}")
            string(APPEND body "${line} {\n")
        elseif(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\t(-?[0-9]+|0x[0-9A-Fa-f]+)(\t(.*))?$")
            if(NOT "${CMAKE_MATCH_4}" STREQUAL "")
                string(APPEND body "    ${CMAKE_MATCH_1} = ${CMAKE_MATCH_2}, // ${CMAKE_MATCH_4}\n")
            else()
                string(APPEND body "    ${CMAKE_MATCH_1} = ${CMAKE_MATCH_2},\n")
            endif()
        else()
            message(FATAL_ERROR "${table}:${number}: not a named value (a name and a number, separated by a tab)")
        endif()
    endforeach()
    if(NOT head)
        message(FATAL_ERROR "${table}: a table of values without the head of its enum")
    endif()
    kodb_write_table_header(${relative} ${header} "${body}};\n")
endfunction()

# A messages.h under src/ would be included in place of the one written from the room's table, and its texts would
# miss the language module.
file(GLOB_RECURSE stray_messages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*/messages.h)
if(stray_messages)
    message(FATAL_ERROR "keep a room's messages in its messages.tsv, not in ${stray_messages}")
endif()

file(GLOB_RECURSE KODB_TABLES CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/*.tsv)
list(SORT KODB_TABLES)
set(KODB_MESSAGE_HEADERS "")
foreach(table IN LISTS KODB_TABLES)
    string(REGEX REPLACE "\\.tsv$" ".h" header ${table})
    if(table MATCHES "(^|/)messages\\.tsv$")
        kodb_write_messages(${PROJECT_SOURCE_DIR}/src/${table} ${table} ${KODB_GENERATED_DIR}/${header})
        list(APPEND KODB_MESSAGE_HEADERS ${header})
    else()
        kodb_write_values(${PROJECT_SOURCE_DIR}/src/${table} ${table} ${KODB_GENERATED_DIR}/${header})
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${table})
endforeach()
