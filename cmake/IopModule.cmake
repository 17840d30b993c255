# IRX test modules: R3000 code built from our own C and assembly with Debian's
# MIPS cross compiler, linked at 0 with relocations kept and then marked as an
# IRX by a small host tool.

set(LYRPORT_IRX_CFLAGS
  -march=r3000 -mfp32 -msoft-float -mno-abicalls -fno-pic -G0 -nostdlib -ffreestanding -fno-builtin -O2
  -static -no-pie -Wl,--emit-relocs -Wl,--build-id=none -Wl,-z,max-page-size=16)

# add_iop_module(<name> SOURCES <file>... LINKER_SCRIPT <file>)
# Produces ${CMAKE_CURRENT_BINARY_DIR}/<name>.irx and a target iop_module_<name>
# whose property IRX_FILE holds its path.
function(add_iop_module name)
  cmake_parse_arguments(IRX "" "LINKER_SCRIPT" "SOURCES" ${ARGN})
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${name}.irx.elf)
  set(irx ${CMAKE_CURRENT_BINARY_DIR}/${name}.irx)
  set(sources)
  set(headers)
  foreach(src ${IRX_SOURCES})
    get_filename_component(abs ${src} ABSOLUTE)
    list(APPEND sources ${abs})
    get_filename_component(dir ${abs} DIRECTORY)
    file(GLOB dir_headers ${dir}/*.h)
    list(APPEND headers ${dir_headers})
  endforeach()
  get_filename_component(script ${IRX_LINKER_SCRIPT} ABSOLUTE)
  add_custom_command(
    OUTPUT ${irx}
    COMMAND ${LYRPORT_GUEST_CC} ${LYRPORT_IRX_CFLAGS} -T ${script} ${sources} -o ${elf}
    COMMAND lyr_irx_fixup ${elf} ${irx}
    DEPENDS ${sources} ${headers} ${script} lyr_irx_fixup
    COMMENT "Building IRX module ${name}.irx"
    VERBATIM)
  add_custom_target(iop_module_${name} ALL DEPENDS ${irx})
  set_target_properties(iop_module_${name} PROPERTIES IRX_FILE ${irx})
endfunction()
