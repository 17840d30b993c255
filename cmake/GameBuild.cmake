# The game build's path: the boot executable recompiled with the game's
# bindings into a module, and the module carried by a lyrport executable. The
# player's build (LYRPORT_GAME_ELF) and the stand-in game executable of the
# tests both come through here.

include(${CMAKE_CURRENT_LIST_DIR}/RecompiledModule.cmake)

set(LYRPORT_GAME_BINDINGS ${CMAKE_SOURCE_DIR}/recompiler/config/game_bindings.txt)
# The lists the game module binds to (SYSCALLS below), for the tests that check the bindings.
set(LYRPORT_GAME_STUB_LIST ${LYRPORT_SDK_STUB_FILE})
set(LYRPORT_GAME_SYSCALL_LIST ${LYRPORT_SYSCALL_STUB_FILE})

# The translation units of a game module: each compiles on one core in a few
# hundred MiB, so more units than cores keep every core busy to the end.
set(LYRPORT_GAME_SHARDS 64 CACHE STRING "Translation units of a recompiled game module")
if(NOT LYRPORT_GAME_SHARDS MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "LYRPORT_GAME_SHARDS must be a positive number, not '${LYRPORT_GAME_SHARDS}'")
endif()

# The recompiler checks the bindings against the stub lists of the SDK layer
# and the guest kernel: a binding whose stub the runtime lacks stops the build
# there, with the row's line.
# add_game_module(<target> ELF <file> [ELF_TARGET <target that builds it>] [SHARDS <n>]
#                 [BINDINGS <file>])
# SHARDS defaults to LYRPORT_GAME_SHARDS; BINDINGS to the game's own (a
# program that is not the game, such as the game-sized check, has none).
function(add_game_module name)
  cmake_parse_arguments(G "" "ELF;ELF_TARGET;SHARDS;BINDINGS" "" ${ARGN})
  lyr_require_arguments(${name} G ELF)
  if(NOT G_SHARDS)
    set(G_SHARDS ${LYRPORT_GAME_SHARDS})
  endif()
  if(NOT G_BINDINGS)
    set(G_BINDINGS ${LYRPORT_GAME_BINDINGS})
  endif()
  set(elf_target)
  if(G_ELF_TARGET)
    set(elf_target ELF_TARGET ${G_ELF_TARGET})
  endif()
  add_recompiled_module(${name}
    ELF ${G_ELF} ${elf_target}
    CONFIG ${G_BINDINGS} SYSCALLS
    SHARDS ${G_SHARDS})
endfunction()

# The guest program a lyrport executable carries (app/BundledGuestModule.h):
# a recompiled module and the ELF that boots when the program starts without
# arguments. A build carrying the game has no such ELF: it boots through the
# disc check.
# add_bundled_guest(<library> MODULE <module target> [BOOT_ELF <file>])
function(add_bundled_guest name)
  cmake_parse_arguments(B "" "MODULE;BOOT_ELF" "" ${ARGN})
  lyr_require_arguments(${name} B MODULE)
  add_library(${name} STATIC ${CMAKE_SOURCE_DIR}/app/BundledGuestModule.cpp)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/app)
  target_link_libraries(${name} PUBLIC ${B_MODULE} lyr_runtime)
  target_compile_definitions(${name} PRIVATE
    LYRPORT_BUNDLED_MODULE_HEADER="${B_MODULE}_module.h"
    LYRPORT_BUNDLED_MODULE_NAMESPACE=guest_module_${B_MODULE}
    LYRPORT_BUNDLED_ELF="${B_BOOT_ELF}")
  target_compile_options(${name} PRIVATE ${LYRPORT_WARNINGS})
endfunction()
