/* Memory layout of the STM32F407 (1 MB flash, 128 KB SRAM1+SRAM2).
 *
 * Flash: vector table first (the core reads its stack pointer and reset
 * vector from 0x08000000), then code, constants, the constructor tables and
 * the flash image of .data.
 * RAM: .data, .bss, the heap (512 bytes, for the C library only: the firmware
 * allocates nothing), and the 1 KB stack at the very top of RAM, growing
 * down from _estack. Every overflow is a link error. */

ENTRY(Reset_Handler)

MEMORY
{
  FLASH (rx)  : ORIGIN = 0x08000000, LENGTH = 1024K
  RAM   (rwx) : ORIGIN = 0x20000000, LENGTH = 128K
}

_Heap_Size  = 0x200;
_Stack_Size = 0x400;
_estack = ORIGIN(RAM) + LENGTH(RAM);
__stack_limit = _estack - _Stack_Size;

SECTIONS
{
  .isr_vector :
  {
    KEEP(*(.isr_vector))
  } >FLASH

  .text :
  {
    . = ALIGN(4);
    *(.text .text.*)
    *(.glue_7 .glue_7t .vfp11_veneer .v4_bx)
    KEEP(*(.init))
    KEEP(*(.fini))
    . = ALIGN(4);
  } >FLASH

  .rodata :
  {
    . = ALIGN(4);
    *(.rodata .rodata.*)
    . = ALIGN(4);
  } >FLASH

  .ARM.extab :
  {
    *(.ARM.extab* .gnu.linkonce.armextab.*)
  } >FLASH

  .ARM.exidx :
  {
    __exidx_start = .;
    *(.ARM.exidx* .gnu.linkonce.armexidx.*)
    __exidx_end = .;
  } >FLASH

  .preinit_array :
  {
    . = ALIGN(4);
    __preinit_array_start = .;
    KEEP(*(.preinit_array*))
    __preinit_array_end = .;
  } >FLASH

  .init_array :
  {
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) SORT_BY_INIT_PRIORITY(.ctors.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  } >FLASH

  .fini_array :
  {
    . = ALIGN(4);
    __fini_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.fini_array.*) SORT_BY_INIT_PRIORITY(.dtors.*)))
    KEEP(*(.fini_array .dtors))
    __fini_array_end = .;
  } >FLASH

  _sidata = LOADADDR(.data);

  .data :
  {
    . = ALIGN(4);
    _sdata = .;
    *(.data .data.*)
    . = ALIGN(4);
    _edata = .;
  } >RAM AT>FLASH

  .bss (NOLOAD) :
  {
    . = ALIGN(4);
    _sbss = .;
    __bss_start__ = _sbss;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    _ebss = .;
    __bss_end__ = _ebss;
  } >RAM

  .heap (NOLOAD) : ALIGN(8)
  {
    __heap_start = .;
    end = .;
    . = . + _Heap_Size;
    __heap_end = .;
  } >RAM

  /* The stack grows down from _estack, the top of RAM, and may use the
   * 1 KB below it. This reservation makes that room count in the memory
   * usage and in the region's overflow check; the ASSERT below states the
   * same thing for the stack's real place. */
  .stack (NOLOAD) : ALIGN(8)
  {
    . = . + _Stack_Size;
  } >RAM

  /* Unwind tables are for exceptions, which the firmware does not use. */
  /DISCARD/ :
  {
    *(.eh_frame .eh_frame_hdr)
  }

  .ARM.attributes 0 : { *(.ARM.attributes) }
}

ASSERT(ADDR(.isr_vector) == ORIGIN(FLASH), "the vector table must start the flash")
ASSERT(SIZEOF(.isr_vector) == 98 * 4, "the vector table must hold 16 core and 82 device vectors")
ASSERT(_sidata + SIZEOF(.data) <= ORIGIN(FLASH) + LENGTH(FLASH),
       "flash overflow: code, constants and the .data image do not fit in 1 MB")
ASSERT(__heap_end <= __stack_limit,
       "RAM overflow: .data, .bss and the 512-byte heap do not leave room for the 1 KB stack")
ASSERT(__heap_end - __heap_start == _Heap_Size, "the heap must be 512 bytes")
