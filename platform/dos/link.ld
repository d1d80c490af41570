/* A .COM program: one 64 KB segment, loaded at offset 0x100 behind the PSP.
   The start-up routine comes first; the stack follows the uninitialised data. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

stack_size = 4096;

SECTIONS
{
    . = 0x100;
    .text : { *(.startup) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : ALIGN(2) {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        __bss_end = .;
    }
    . = ALIGN(16);
    . = . + stack_size;
    __stack_top = .;
    __paragraphs = (__stack_top + 15) / 16;

    /* Nothing runs constructors in a .COM file: there must be none to run. */
    .constructors (NOLOAD) : {
        __constructors_start = .;
        *(.init_array*) *(.ctors*)
        __constructors_end = .;
    }

    /* Nothing in the program needs these; without them the file stays small. */
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.dtors*) *(.fini_array*) }
}

ASSERT(__constructors_end == __constructors_start, "cf.com has static constructors, which nothing would run")

ASSERT(__stack_top <= 0x10000, "cf.com does not fit one 64 KB segment")
