# The game's generated module: a boot executable recompiled with the game's
# bindings, which the recompiler checks against the stub lists of the SDK
# layer and the guest kernel. A binding whose stub the runtime lacks stops the
# build there, with the row's line. The player's build (LYRPORT_GAME_ELF) and
# the stand-in game executable of the tests both come through here.

include(${CMAKE_CURRENT_LIST_DIR}/RecompiledModule.cmake)

set(LYRPORT_GAME_BINDINGS ${CMAKE_SOURCE_DIR}/recompiler/config/game_bindings.txt)
set(LYRPORT_GAME_STUB_LIST ${CMAKE_SOURCE_DIR}/runtime/stubs/StubList.inc)
set(LYRPORT_GAME_SYSCALL_LIST ${CMAKE_SOURCE_DIR}/runtime/kernel/SyscallList.inc)

# add_game_module(<target> ELF <file> [ELF_TARGET <target that builds it>] [SHARDS <n>])
function(add_game_module name)
  cmake_parse_arguments(G "" "ELF;ELF_TARGET;SHARDS" "" ${ARGN})
  if(NOT G_ELF)
    message(FATAL_ERROR "add_game_module(${name}): ELF is required")
  endif()
  if(NOT G_SHARDS)
    set(G_SHARDS 64)
  endif()
  set(elf_target)
  if(G_ELF_TARGET)
    set(elf_target ELF_TARGET ${G_ELF_TARGET})
  endif()
  add_recompiled_module(${name}
    ELF ${G_ELF} ${elf_target}
    CONFIG ${LYRPORT_GAME_BINDINGS}
    STUB_LISTS ps2_stubs=${LYRPORT_GAME_STUB_LIST} ps2_syscalls=${LYRPORT_GAME_SYSCALL_LIST}
    STUB_HEADERS stubs/Stubs.h kernel/Syscalls.h
    SHARDS ${G_SHARDS})
endfunction()
