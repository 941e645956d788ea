# Binding check of the kp4406 object module (cmake -P, target build):
#   -DNM_TOOL=... -DOBJECTS=a.obj;... [-DSTAMP=...]
# The module must define exactly its driver's functions and tables, keep
# everything else it holds (its poll counter, its register helpers) private,
# and take from the image exactly the touch record, the touch bus, delay_ms,
# printf and the two peripheral-library calls. Helpers the compiler itself
# may call (__aeabi_*, memcpy, memset, memmove) are not counted.
#
# Every symbol of the objects is read with its binding. A global symbol is
# named in full: a function by its name alone, anything else as the
# demangler shows it, so a function's static ("KP4406_Scan(unsigned char)::t")
# made global is a name of its own and fails the check.
set(expected_defined KP4406_CFG_TBL KP4406_Init KP4406_RD_Reg KP4406_Scan KP4406_Send_Cfg
    KP4406_TPX_TBL KP4406_WR_Reg)
set(expected_taken CT_IIC_Init CT_IIC_Read_Byte CT_IIC_Send_Byte CT_IIC_Start CT_IIC_Stop
    CT_IIC_Wait_Ack GPIO_Init RCC_AHB1PeriphClockCmd delay_ms printf tp_dev)

function(fail text)
  if(STAMP)
    file(REMOVE ${STAMP})
  endif()
  message(FATAL_ERROR "${text}")
endfunction()

execute_process(COMMAND ${NM_TOOL} -C ${OBJECTS} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("${NM_TOOL} failed on ${OBJECTS}")
endif()
# List separators and brackets are not list syntax inside a name.
string(REPLACE ";" "," text "${text}")
string(REPLACE "[" "<" text "${text}")
string(REPLACE "]" ">" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(defined "")
set(taken "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>" or "         U <name>"; a demangled name may
  # hold spaces.
  if(NOT line MATCHES "^[0-9a-fA-F]* +([A-Za-z?]) (.+)$")
    continue()
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  string(REGEX REPLACE " <clone [^>]*>$" "" name "${name}")
  # A function: its name without the parameters.
  if(name MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(.*\\)( const)?$")
    set(name "${CMAKE_MATCH_1}")
  endif()
  if(name MATCHES "^(__aeabi_.*|memcpy|memset|memmove)$")
    continue()
  endif()
  if(type MATCHES "^[Uwv]$")
    list(APPEND taken "${name}")
  elseif(type MATCHES "^[A-Z]$")
    list(APPEND defined "${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES defined)
list(REMOVE_DUPLICATES taken)
list(SORT defined)
list(SORT taken)
list(SORT expected_defined)
list(SORT expected_taken)

set(public "${defined}")
list(REMOVE_ITEM public ${expected_defined})
if(public)
  fail("kp4406 makes [${public}] global; the module must keep it private")
endif()
if(NOT defined STREQUAL expected_defined)
  fail("kp4406 defines [${defined}], expected [${expected_defined}]")
endif()
if(NOT taken STREQUAL expected_taken)
  fail("kp4406 takes [${taken}] from the image, expected [${expected_taken}]")
endif()
message("kp4406: defines ${defined}; takes ${taken}")
if(STAMP)
  file(WRITE ${STAMP} "defines ${defined}\ntakes ${taken}\n")
endif()
