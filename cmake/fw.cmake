# Flags and helpers shared by every part of the tree.

# Both builds: the target's char is unsigned, and the calibration needs each
# float product and sum rounded on its own (no fused multiply-add).
add_compile_options(-funsigned-char -ffp-contract=off)

if(FW_BUILD STREQUAL "host")
  add_compile_definitions(PLATFORM_HOST=1)
  if(FW_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

# Warnings as errors on our own code.
add_library(fw_warnings INTERFACE)
target_compile_options(fw_warnings INTERFACE -Wall -Wextra -Werror)

# What every firmware source is compiled with. In the host build the
# firmware's printf and fputc are renamed so they do not replace the C
# library's in the host process.
add_library(fw_firmware_flags INTERFACE)
target_link_libraries(fw_firmware_flags INTERFACE fw_warnings)
if(FW_BUILD STREQUAL "host")
  target_compile_options(fw_firmware_flags INTERFACE
    "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/platform/host/fw_stdio_host.h>")
endif()

# fw_module(<name> SOURCES ... [LIBS ...] [INCLUDES ...])
# A firmware module: an object module on the target (linked into images by
# name), a static library on the host (linked into tests and runners).
function(fw_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS;INCLUDES;DEFINES" ${ARGN})
  if(FW_BUILD STREQUAL "host")
    add_library(${name} STATIC ${M_SOURCES})
  else()
    add_library(${name} OBJECT ${M_SOURCES})
  endif()
  target_link_libraries(${name} PUBLIC fw_firmware_flags ${M_LIBS})
  if(M_INCLUDES)
    target_include_directories(${name} PUBLIC ${M_INCLUDES})
  endif()
  if(M_DEFINES)
    target_compile_definitions(${name} PUBLIC ${M_DEFINES})
  endif()
endfunction()

# fw_add_gtest(<name> SOURCES ... LIBS ...): a GoogleTest executable whose
# tests CTest runs one process each (firmware statics start fresh).
function(fw_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE fw_warnings ${T_LIBS} GTest::gtest GTest::gtest_main)
  # A test that cannot run here (GTEST_SKIP) is reported as skipped, never
  # as passed.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()
