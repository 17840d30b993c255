# Generated guest modules: the static recompiler runs at build time on a guest
# ELF and its output becomes a static library of many translation units, so
# that large programs build in parallel.

set(LYRPORT_SDK_STUB_FILE ${CMAKE_SOURCE_DIR}/runtime/stubs/StubList.inc)
set(LYRPORT_SYSCALL_STUB_FILE ${CMAKE_SOURCE_DIR}/runtime/kernel/SyscallList.inc)

# lyr_three_digits(<variable> <number>): the number with leading zeros to three
# digits, as the recompiler names the files of shards ("_part007.cpp").
function(lyr_three_digits variable number)
  string(LENGTH "${number}" digits)
  set(padded "${number}")
  while(digits LESS 3)
    set(padded "0${padded}")
    math(EXPR digits "${digits} + 1")
  endwhile()
  set(${variable} ${padded} PARENT_SCOPE)
endfunction()

# lyr_require_arguments(<target> <prefix> <keyword>...): in a function that
# parsed its arguments with cmake_parse_arguments(<prefix> ...), stops the
# configure when a keyword it needs was not given. A macro, so that the message
# names the function that asked.
macro(lyr_require_arguments target prefix)
  foreach(keyword ${ARGN})
    if(NOT ${prefix}_${keyword})
      message(FATAL_ERROR "${CMAKE_CURRENT_FUNCTION}(${target}): ${keyword} is required")
    endif()
  endforeach()
endmacro()

# add_recompiled_module(<target>
#     ELF <file> [ELF_TARGET <target that builds it>] [SYSCALLS]
#     [CONFIG <file>...] [STUB_LISTS <namespace>=<file>...] [STUB_HEADERS <header>...]
#     [SHARDS <n>])
# Every module binds to the runtime's SDK stubs (ps2_stubs); SYSCALLS binds
# the kernel's system calls (ps2_syscalls) too, and STUB_LISTS further
# namespaces, with the headers that declare them.
# The module's namespace is guest_module_<target>; its descriptor is
# guest_module_<target>::moduleDescriptor, declared in "<target>_module.h".
function(add_recompiled_module name)
  cmake_parse_arguments(M "SYSCALLS" "ELF;ELF_TARGET;SHARDS" "CONFIG;STUB_LISTS;STUB_HEADERS" ${ARGN})
  lyr_require_arguments(${name} M ELF)
  if(NOT M_SHARDS)
    set(M_SHARDS 8)
  endif()
  set(stub_lists ps2_stubs=${LYRPORT_SDK_STUB_FILE})
  set(stub_headers stubs/Stubs.h)
  if(M_SYSCALLS)
    list(APPEND stub_lists ps2_syscalls=${LYRPORT_SYSCALL_STUB_FILE})
    list(APPEND stub_headers kernel/Syscalls.h)
  endif()
  list(APPEND stub_lists ${M_STUB_LISTS})
  list(APPEND stub_headers ${M_STUB_HEADERS})
  list(REMOVE_DUPLICATES stub_lists)
  list(REMOVE_DUPLICATES stub_headers)
  set(M_STUB_LISTS ${stub_lists})
  set(M_STUB_HEADERS ${stub_headers})

  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_generated)
  set(outputs ${out}/${name}_module.h ${out}/${name}_functions.h ${out}/${name}_table.cpp)
  set(sources ${out}/${name}_table.cpp)
  math(EXPR last "${M_SHARDS} - 1")
  foreach(i RANGE ${last})
    lyr_three_digits(index ${i})
    list(APPEND outputs ${out}/${name}_part${index}.cpp)
    list(APPEND sources ${out}/${name}_part${index}.cpp)
  endforeach()

  set(args --elf ${M_ELF} --out ${out} --module ${name} --shards ${M_SHARDS})
  set(depends lyr-recompile ${M_ELF})
  foreach(config ${M_CONFIG})
    get_filename_component(abs ${config} ABSOLUTE)
    list(APPEND args --config ${abs})
    list(APPEND depends ${abs})
  endforeach()
  foreach(list ${M_STUB_LISTS})
    list(APPEND args --stub-list ${list})
    string(REGEX REPLACE "^[^=]*=" "" file ${list})
    list(APPEND depends ${file})
  endforeach()
  foreach(header ${M_STUB_HEADERS})
    list(APPEND args --stub-header ${header})
  endforeach()
  if(M_ELF_TARGET)
    list(APPEND depends ${M_ELF_TARGET})
  endif()

  add_custom_command(
    OUTPUT ${outputs}
    COMMAND $<TARGET_FILE:lyr-recompile> ${args}
    DEPENDS ${depends}
    COMMENT "Recompiling guest program ${M_ELF}"
    VERBATIM)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${out})
  target_link_libraries(${name} PUBLIC lyr_runtime)
  # Guest floating point is unfused binary32. Optimised in every build type:
  # tail jumps between guest functions rely on the compiler's sibling calls to
  # keep the host stack flat. Labels and values of the generated shape may go
  # unused. The write-backs of neighbouring guest registers would tempt the
  # straight-line vectoriser into packing them on the hot path.
  target_compile_options(${name} PRIVATE -O2 -ffp-contract=off -foptimize-sibling-calls -fno-tree-slp-vectorize
                         -Wno-unused-label -Wno-unused-variable -Wno-unused-but-set-variable)
endfunction()
