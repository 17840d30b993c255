# Writes the bound entries of the stand-in game executable from a bindings
# file (cmake -P, at build time):
#   ASM            a section holding a placeholder function at every bound
#                  and every hooked entry point, placed by .org from the
#                  section's start
#   HEADER         BOUND_<stub> (its first entry), BOUND_<stub>_<i> and
#                  BOUND_<stub>_COUNT for the guest caller
#   LINKER_SCRIPT  LINKER_TEMPLATE with @GAME_ENTRY_BASE@ and @GAME_ENTRY_END@
#                  filled in
# Each placeholder answers -1 and returns, so a call that misses its runtime
# stub shows in the caller's results. The placeholders are two words long: no
# two entries may lie closer than 8 bytes.
#
# Stub names are not checked here: the recompiler checks them against the
# runtime's stub lists, and an entry bound twice is written once so that the
# recompiler, not the assembler, refuses it.
cmake_minimum_required(VERSION 3.25)
foreach(var BINDINGS ASM HEADER LINKER_TEMPLATE LINKER_SCRIPT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "game_entries.cmake needs -D${var}=...")
  endif()
endforeach()

get_filename_component(bindings_name "${BINDINGS}" NAME)
set(kPlaceholderBytes 8)
set(kBaseAlignment 4096)

file(STRINGS "${BINDINGS}" rows)
set(entries "")
set(names "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "#.*" "" row "${row}")
  string(STRIP "${row}" row)
  if(row MATCHES "^hooked[ \t]")
    # A hooked entry gets a placeholder too, so the game layer finds a
    # function there to wrap; it has no BOUND_ name.
    string(REGEX REPLACE "[ \t]+" ";" fields "${row}")
    list(POP_FRONT fields keyword)
    foreach(entry IN LISTS fields)
      if(NOT entry MATCHES "^0[xX][0-9a-fA-F]+$")
        message(FATAL_ERROR "${BINDINGS}: hooked entry '${entry}': the stand-in places only addresses")
      endif()
      math(EXPR value "${entry}")
      string(LENGTH "${value}" digits)
      math(EXPR width "12 - ${digits}")
      string(REPEAT "0" ${width} padding)
      list(APPEND entries "${padding}${value}|hooked")
    endforeach()
    continue()
  endif()
  if(NOT row MATCHES "^stub[ \t]")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" fields "${row}")
  list(POP_FRONT fields keyword name)
  # The header's names drop the namespace; rows of one stub add up.
  string(REGEX REPLACE "^.*::" "" bare "${name}")
  if(NOT bare IN_LIST names)
    list(APPEND names ${bare})
    set(qualified_${bare} ${name})
    set(entries_${bare} "")
  elseif(NOT qualified_${bare} STREQUAL name)
    message(FATAL_ERROR "${BINDINGS}: ${qualified_${bare}} and ${name} would share the name BOUND_${bare}")
  endif()
  foreach(entry IN LISTS fields)
    if(NOT entry MATCHES "^0[xX][0-9a-fA-F]+$")
      message(FATAL_ERROR "${BINDINGS}: ${name} names entry '${entry}': the stand-in places only addresses")
    endif()
    math(EXPR value "${entry}")
    math(EXPR misaligned "${value} % 4")
    if(misaligned)
      message(FATAL_ERROR "${BINDINGS}: ${name} entry ${entry} is not 4-aligned")
    endif()
    list(APPEND entries_${bare} ${entry})
    # A fixed-width decimal key sorts the entries by address.
    string(LENGTH "${value}" digits)
    math(EXPR width "12 - ${digits}")
    string(REPEAT "0" ${width} padding)
    list(APPEND entries "${padding}${value}|${name}")
  endforeach()
endforeach()

set(header_lines "")
foreach(bare IN LISTS names)
  list(LENGTH entries_${bare} count)
  if(count GREATER 0)
    list(GET entries_${bare} 0 first)
    list(APPEND header_lines "#define BOUND_${bare} ${first}u")
  endif()
  set(index 0)
  foreach(entry IN LISTS entries_${bare})
    list(APPEND header_lines "#define BOUND_${bare}_${index} ${entry}u")
    math(EXPR index "${index} + 1")
  endforeach()
  list(APPEND header_lines "#define BOUND_${bare}_COUNT ${count}")
endforeach()
if(NOT entries)
  message(FATAL_ERROR "${BINDINGS}: no stub row with an entry address")
endif()
list(SORT entries)

list(GET entries 0 first)
string(REGEX REPLACE "\\|.*" "" lowest "${first}")
math(EXPR base "${lowest} - ${lowest} % ${kBaseAlignment}")

set(asm "# Generated at build time from ${bindings_name}: one placeholder at each bound entry.\n")
string(APPEND asm "    .set noreorder\n    .section .game_entries, \"ax\", @progbits\n")
set(previous -1)
set(previous_name "")
foreach(item IN LISTS entries)
  string(REGEX REPLACE "\\|.*" "" value "${item}")
  string(REGEX REPLACE "^[^|]*\\|" "" name "${item}")
  math(EXPR value "${value}")
  math(EXPR address "${value}" OUTPUT_FORMAT HEXADECIMAL)
  if(value EQUAL previous)
    continue()
  endif()
  if(previous GREATER_EQUAL 0)
    math(EXPR gap "${value} - ${previous}")
    if(gap LESS kPlaceholderBytes)
      message(FATAL_ERROR "${BINDINGS}: ${name} at ${address} lies ${gap} bytes after ${previous_name}; "
                          "the stand-in's placeholders need ${kPlaceholderBytes}")
    endif()
  endif()
  math(EXPR offset "${value} - ${base}" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND asm "    .org ${offset}\n    # ${address} ${name}\n    jr $31\n    addiu $2, $0, -1\n")
  set(previous ${value})
  set(previous_name ${name})
endforeach()
math(EXPR end "${previous} + ${kPlaceholderBytes}" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR base "${base}" OUTPUT_FORMAT HEXADECIMAL)

list(JOIN header_lines "\n" header_body)
set(header "/* Generated at build time from ${bindings_name}: the bound entry points. */\n")
string(APPEND header "#ifndef GAME_STANDIN_ENTRIES_H\n#define GAME_STANDIN_ENTRIES_H\n")
string(APPEND header "#define GAME_ENTRY_BASE ${base}u\n#define GAME_ENTRY_END ${end}u\n")
string(APPEND header "${header_body}\n#endif\n")

file(WRITE "${ASM}" "${asm}")
file(WRITE "${HEADER}" "${header}")
set(GAME_ENTRY_BASE ${base})
set(GAME_ENTRY_END ${end})
configure_file("${LINKER_TEMPLATE}" "${LINKER_SCRIPT}" @ONLY)
