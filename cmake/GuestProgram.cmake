# Guest test programs: R5900 ELF executables built from our own C sources with
# Debian's MIPS cross compiler, using the console's EABI (64-bit registers,
# eight argument registers, float arguments in f12/f13) with the console's
# 32-bit longs and pointers.

find_program(LYRPORT_GUEST_CC mipsel-linux-gnu-gcc)

set(LYRPORT_GUEST_SUPPORT_DIR ${CMAKE_SOURCE_DIR}/tests/guest/support)
set(LYRPORT_GUEST_CFLAGS
  -march=r5900 -mabi=eabi -mlong32 -mno-abicalls -fno-pic -G0 -msingle-float
  -ffreestanding -nostdlib -static -no-pie -fno-builtin -O2 -g
  -Wl,--build-id=none)

# add_guest_program(<name> SOURCES <file>... [CFLAGS <flag>...] [NO_START]
#                   [LINKER_SCRIPT <file>] [DEPENDS <file>...])
# LINKER_SCRIPT replaces guest.ld; DEPENDS names further inputs (headers made
# at build time). Produces ${CMAKE_CURRENT_BINARY_DIR}/<name>.elf and a target guest_<name>.
# The ELF's path is stored in the target property GUEST_ELF.
function(add_guest_program name)
  cmake_parse_arguments(GUEST "NO_START" "LINKER_SCRIPT" "SOURCES;CFLAGS;DEPENDS" ${ARGN})
  if(NOT LYRPORT_GUEST_CC)
    message(FATAL_ERROR "mipsel-linux-gnu-gcc not found: run scripts/install-deps.sh")
  endif()
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${name}.elf)
  set(linker_script ${LYRPORT_GUEST_SUPPORT_DIR}/guest.ld)
  if(GUEST_LINKER_SCRIPT)
    get_filename_component(linker_script ${GUEST_LINKER_SCRIPT} ABSOLUTE)
  endif()
  set(sources)
  foreach(src ${GUEST_SOURCES})
    get_filename_component(abs ${src} ABSOLUTE)
    list(APPEND sources ${abs})
  endforeach()
  set(support
    ${LYRPORT_GUEST_SUPPORT_DIR}/guest_runtime.c)
  if(NOT GUEST_NO_START)
    list(PREPEND support ${LYRPORT_GUEST_SUPPORT_DIR}/crt0.S)
  endif()
  # The start-up code's headers and the guest-side kernel library's.
  file(GLOB support_headers ${LYRPORT_GUEST_SUPPORT_DIR}/*.h ${CMAKE_SOURCE_DIR}/tests/guest/sdk/*.h)
  add_custom_command(
    OUTPUT ${elf}
    COMMAND ${LYRPORT_GUEST_CC} ${LYRPORT_GUEST_CFLAGS} ${GUEST_CFLAGS}
            -I${LYRPORT_GUEST_SUPPORT_DIR}
            -T ${linker_script}
            ${support} ${sources} -o ${elf}
    DEPENDS ${sources} ${support} ${support_headers} ${linker_script} ${GUEST_DEPENDS}
    COMMENT "Building guest program ${name}.elf"
    VERBATIM)
  add_custom_target(guest_${name} ALL DEPENDS ${elf})
  set_target_properties(guest_${name} PROPERTIES GUEST_ELF ${elf})
endfunction()

# add_recompiled_guest_program(<name> SOURCES <file>... [CFLAGS <flag>...]
#     [SHARDS <n>] [SYSCALLS] [CONFIG <file>...] [STUB_LISTS <namespace>=<file>...]
#     [STUB_HEADERS <header>...] [INCLUDES <dir>...])
# A guest program (target guest_<name>) recompiled into the module
# <name>_module (add_recompiled_module: SHARDS, SYSCALLS, CONFIG, STUB_LISTS,
# STUB_HEADERS); INCLUDES are folders the module's stub headers are found in.
# The ELF's path is left in <name>_elf.
function(add_recompiled_guest_program name)
  cmake_parse_arguments(P "SYSCALLS" "SHARDS" "SOURCES;CFLAGS;CONFIG;STUB_LISTS;STUB_HEADERS;INCLUDES" ${ARGN})
  add_guest_program(${name} SOURCES ${P_SOURCES} CFLAGS ${P_CFLAGS})
  get_target_property(elf guest_${name} GUEST_ELF)
  set(syscalls)
  if(P_SYSCALLS)
    set(syscalls SYSCALLS)
  endif()
  if(NOT P_SHARDS)
    set(P_SHARDS 1)
  endif()
  add_recompiled_module(${name}_module
    ELF ${elf} ELF_TARGET guest_${name} SHARDS ${P_SHARDS} ${syscalls}
    CONFIG ${P_CONFIG} STUB_LISTS ${P_STUB_LISTS} STUB_HEADERS ${P_STUB_HEADERS})
  if(P_INCLUDES)
    target_include_directories(${name}_module PRIVATE ${P_INCLUDES})
  endif()
  set(${name}_elf ${elf} PARENT_SCOPE)
endfunction()
