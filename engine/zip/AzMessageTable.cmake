# The zip engine's message table, built from AzMessages.txt into the resource
# AB_STRINGS_ENGLISH: "STR0", a 32-bit little-endian count, per entry a 32-bit
# code, the byte offset of its text from the table's start and its length in
# UTF-16 characters, then the texts in UTF-16LE without terminators.
#
# Included by the top CMakeLists.txt after qv_zip exists, it wires the build:
# every program that links qv_zip gets the table's resource object once.
# Run with -P (QV_MESSAGE_LIST, QV_MESSAGE_RC), it writes the .rc file.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  enable_language(RC)
  set(qv_message_rc ${CMAKE_BINARY_DIR}/engine/zip/AzMessages.rc)
  add_custom_command(OUTPUT ${qv_message_rc}
    COMMAND ${CMAKE_COMMAND} -DQV_MESSAGE_LIST=${CMAKE_CURRENT_LIST_DIR}/AzMessages.txt
            -DQV_MESSAGE_RC=${qv_message_rc} -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/AzMessages.txt ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Building the zip engine's message table" VERBATIM)
  add_library(qv_zip_messages OBJECT ${qv_message_rc})
  # The compiler's warning options mean nothing to the resource compiler.
  set_property(TARGET qv_zip_messages PROPERTY COMPILE_OPTIONS "")
  # As objects of the linking program, not members of the archive: a resource
  # has no symbol that would pull it out of a library.
  target_link_libraries(qv_zip INTERFACE $<TARGET_OBJECTS:qv_zip_messages>)
  return()
endif()

cmake_minimum_required(VERSION 3.20)

function(qv_message_fail line why)
  message(FATAL_ERROR "${QV_MESSAGE_LIST}:${line}: ${why}")
endfunction()

# Read as hex so no text can be taken for CMake list or escape syntax.
file(READ ${QV_MESSAGE_LIST} hex HEX)
string(REGEX MATCHALL ".." bytes "${hex}")
list(APPEND bytes 0a)  # a last line without its line feed

set(codes "")
set(entries "")   # per entry: code;length;words
set(line_no 0)
set(line "")
foreach(b IN LISTS bytes)
  if(NOT b STREQUAL "0a")
    if(NOT b STREQUAL "0d")
      list(APPEND line ${b})
    endif()
    continue()
  endif()
  math(EXPR line_no "${line_no} + 1")
  list(LENGTH line n)
  if(n EQUAL 0)
    continue()
  endif()
  list(GET line 0 first)
  if(first STREQUAL "23")  # "#"
    set(line "")
    continue()
  endif()
  set(code "")
  set(i 0)
  while(i LESS n)
    list(GET line ${i} c)
    if(NOT c MATCHES "^3[0-9]$")
      break()
    endif()
    string(SUBSTRING ${c} 1 1 digit)
    string(APPEND code ${digit})
    math(EXPR i "${i} + 1")
  endwhile()
  if(code STREQUAL "" OR i EQUAL n)
    qv_message_fail(${line_no} "expected a code, a tab and a text")
  endif()
  list(GET line ${i} c)
  if(NOT c STREQUAL "09")
    qv_message_fail(${line_no} "expected a tab after the code")
  endif()
  string(LENGTH "${code}" digits)
  if(digits GREATER 9)
    qv_message_fail(${line_no} "code out of range")
  endif()
  math(EXPR code "${code}")  # drops leading zeros
  if(code IN_LIST codes)
    qv_message_fail(${line_no} "code ${code} is listed twice")
  endif()
  list(APPEND codes ${code})
  math(EXPR i "${i} + 1")
  set(words "")
  set(length 0)
  while(i LESS n)
    list(GET line ${i} c)
    if(c STRLESS "20" OR c STRGREATER "7e")
      qv_message_fail(${line_no} "texts are printable ASCII only")
    endif()
    list(APPEND words "0x00${c}")
    math(EXPR length "${length} + 1")
    math(EXPR i "${i} + 1")
  endwhile()
  list(JOIN words ", " words)
  set(entry_${code}_length ${length})
  set(entry_${code}_words "${words}")
  set(line "")
endforeach()

list(LENGTH codes count)
math(EXPR offset "8 + 12 * ${count}")
set(header "  0x30525453L, ${count}L")  # "STR0"
set(texts "")
foreach(code IN LISTS codes)
  string(APPEND header ",\n  ${code}L, ${offset}L, ${entry_${code}_length}L")
  if(NOT entry_${code}_words STREQUAL "")
    string(APPEND texts ",\n  ${entry_${code}_words}")
  endif()
  math(EXPR offset "${offset} + 2 * ${entry_${code}_length}")
endforeach()

file(WRITE ${QV_MESSAGE_RC}
  "// Made from AzMessages.txt by AzMessageTable.cmake; changes here are lost.\n"
  "AB_STRINGS_ENGLISH RCDATA\nBEGIN\n${header}${texts}\nEND\n")
