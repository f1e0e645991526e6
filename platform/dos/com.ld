/* Lays PARLIX.COM out as DOS loads it: one flat image at offset 100h of its
   segment, start-up code first. The BSS is not stored; the start-up code
   clears it. */
OUTPUT_FORMAT(binary)
ENTRY(_start)

/* The parts of the program segment prefix that the platform reads. */
psp_environment = 0x2c;
psp_command_tail = 0x80;

SECTIONS
{
  . = 0x100;
  .text : {
    *(.text.start)
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors) }
}

/* The stack grows down from the top of the 64 KiB segment. */
ASSERT(__bss_end < 0xC000, "PARLIX.COM leaves too little room for its stack")
