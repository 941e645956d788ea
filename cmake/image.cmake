# Firmware images and object-module checks of the target build.
#
#   fw_add_image(<name> [SOURCES ...] LIBS <object modules...>)
#     Links <name>.elf from the platform layer (start-up, clock set-up, C
#     library hooks, printf), the given sources and object modules, with the
#     STM32F407 linker script and newlib-nano. Writes <name>.map (with a cross
#     reference), <name>.bin and <name>.hex beside the .elf, prints the size
#     report, and fails when the C library's own stdio (its printf, puts, ...)
#     got linked: console output must go through our printf and fputc.
#
#   fw_check_module_size(<module> <max_bytes>)
#     Reports the flash an object module takes with every function kept
#     (.text + .rodata + .data of its objects, no section garbage collection)
#     and fails the build when it exceeds <max_bytes>.
#
# The checks themselves run this same file in script mode (cmake -P).

if(CMAKE_SCRIPT_MODE_FILE)
  if(FW_CHECK STREQUAL "module_size")
    # -DSIZE_TOOL=... -DMODULE=... -DMAX_BYTES=... -DOBJECTS=a.obj;b.obj -DSTAMP=...
    set(text 0)
    set(rodata 0)
    set(data 0)
    foreach(obj IN LISTS OBJECTS)
      execute_process(COMMAND ${SIZE_TOOL} -A ${obj} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${SIZE_TOOL} failed on ${obj}")
      endif()
      string(REPLACE "\n" ";" lines "${out}")
      foreach(line IN LISTS lines)
        if(line MATCHES "^\\.(text|rodata|data)(\\.[^ \t]*)?[ \t]+([0-9]+)")
          math(EXPR ${CMAKE_MATCH_1} "${${CMAKE_MATCH_1}} + ${CMAKE_MATCH_3}")
        endif()
      endforeach()
    endforeach()
    math(EXPR total "${text} + ${rodata} + ${data}")
    list(LENGTH OBJECTS count)
    set(report "${MODULE}: ${total} bytes of flash in ${count} objects (.text ${text}, .rodata ${rodata}, .data ${data}); limit ${MAX_BYTES}")
    if(total GREATER MAX_BYTES)
      file(REMOVE ${STAMP})
      message(FATAL_ERROR "object module too large: ${report}")
    endif()
    message("${report}")
    file(WRITE ${STAMP} "${report}\n")
  elseif(FW_CHECK STREQUAL "image_stdio")
    # -DNM_TOOL=... -DELF=...
    execute_process(COMMAND ${NM_TOOL} --defined-only ${ELF} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${NM_TOOL} failed on ${ELF}")
    endif()
    # Entry points and internals of the C library's stdio; our printf
    # defines none of them.
    set(forbidden _printf_r _vfprintf_r _vfiprintf_r iprintf _iprintf_r vprintf puts _puts_r
        putchar _putchar_r __sfvwrite_r __swbuf_r __sinit _write_r)
    set(found "")
    foreach(sym IN LISTS forbidden)
      if(out MATCHES "[ \t]${sym}\n")
        list(APPEND found ${sym})
      endif()
    endforeach()
    if(found)
      message(FATAL_ERROR "${ELF}: the C library's stdio is linked (${found}); "
                          "console output must use the firmware's printf and fputc")
    endif()
  else()
    message(FATAL_ERROR "image.cmake: unknown FW_CHECK '${FW_CHECK}'")
  endif()
  return()
endif()

set(FW_IMAGE_CMAKE ${CMAKE_CURRENT_LIST_FILE})
set(FW_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/platform/target/stm32f407.ld)
find_program(FW_NM NAMES arm-none-eabi-nm REQUIRED)

function(fw_add_image name)
  cmake_parse_arguments(I "" "" "SOURCES;LIBS" ${ARGN})
  if(I_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "fw_add_image(${name}): unexpected arguments ${I_UNPARSED_ARGUMENTS}")
  endif()
  # Object modules reach an image only when linked directly, so the platform
  # layer is always named here.
  add_executable(${name} ${I_SOURCES})
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set_target_properties(${name} PROPERTIES
    SUFFIX ".elf"
    RUNTIME_OUTPUT_DIRECTORY ${dir}
    LINK_DEPENDS ${FW_LINKER_SCRIPT})
  target_link_libraries(${name} PRIVATE fw_firmware_flags platform ${I_LIBS})
  target_link_options(${name} PRIVATE
    -T${FW_LINKER_SCRIPT}
    "LINKER:-Map=${dir}/${name}.map,--cref")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${dir}/${name}.bin
    COMMAND ${CMAKE_OBJCOPY} -O ihex $<TARGET_FILE:${name}> ${dir}/${name}.hex
    COMMAND ${CMAKE_COMMAND} -DFW_CHECK=image_stdio -DNM_TOOL=${FW_NM} -DELF=$<TARGET_FILE:${name}>
            -P ${FW_IMAGE_CMAKE}
    COMMAND ${CMAKE_SIZE} $<TARGET_FILE:${name}>
    BYPRODUCTS ${dir}/${name}.bin ${dir}/${name}.hex
    COMMENT "${name}: .bin, .hex, size"
    VERBATIM)
endfunction()

function(fw_check_module_size module max_bytes)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${module}.size.txt)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFW_CHECK=module_size -DSIZE_TOOL=${CMAKE_SIZE} -DMODULE=${module}
            -DMAX_BYTES=${max_bytes} "-DOBJECTS=$<TARGET_OBJECTS:${module}>" -DSTAMP=${stamp}
            -P ${FW_IMAGE_CMAKE}
    DEPENDS $<TARGET_OBJECTS:${module}> ${FW_IMAGE_CMAKE}
    COMMENT "${module}: object module size"
    VERBATIM)
  add_custom_target(${module}_size ALL DEPENDS ${stamp})
endfunction()
