# Binding check of the kp4406 object module (cmake -P, target build):
#   -DNM_TOOL=... -DOBJECTS=a.obj;... -DSTAMP=...
# The module must define exactly its driver's functions and tables, keep its
# poll counter private, and take from the image exactly the touch record, the
# touch bus, delay_ms, printf and the two peripheral-library calls. Helpers
# the compiler itself may call (__aeabi_*, memcpy, memset, memmove) are not
# counted.
set(expected_defined KP4406_CFG_TBL KP4406_Init KP4406_RD_Reg KP4406_Scan KP4406_Send_Cfg
    KP4406_TPX_TBL KP4406_WR_Reg)
set(expected_taken CT_IIC_Init CT_IIC_Read_Byte CT_IIC_Send_Byte CT_IIC_Start CT_IIC_Stop
    CT_IIC_Wait_Ack GPIO_Init RCC_AHB1PeriphClockCmd delay_ms printf tp_dev)

function(symbols out)
  execute_process(COMMAND ${NM_TOOL} -C ${ARGN} ${OBJECTS} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM_TOOL} failed on ${OBJECTS}")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(names "")
  foreach(line IN LISTS lines)
    # "<address> <type> <name(args)>" or "         U <name(args)>"
    if(line MATCHES "^[0-9a-fA-F ]*[A-Za-z] ([^ (]+)")
      set(name "${CMAKE_MATCH_1}")
      if(NOT name MATCHES "^(__aeabi_.*|memcpy|memset|memmove)$")
        list(APPEND names "${name}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

symbols(defined --defined-only -g)
symbols(taken -u)
list(SORT expected_defined)
list(SORT expected_taken)
if(NOT defined STREQUAL expected_defined)
  file(REMOVE ${STAMP})
  message(FATAL_ERROR "kp4406 defines [${defined}], expected [${expected_defined}]")
endif()
if(NOT taken STREQUAL expected_taken)
  file(REMOVE ${STAMP})
  message(FATAL_ERROR "kp4406 takes [${taken}] from the image, expected [${expected_taken}]")
endif()
message("kp4406: defines ${defined}; takes ${taken}")
file(WRITE ${STAMP} "defines ${defined}\ntakes ${taken}\n")
