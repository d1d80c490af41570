/* Start-up of cf.com.  DOS jumps here with CS = DS = ES = SS = the PSP. */

    .section .startup, "ax"

    /* Plain 8086 code until the processor is known to be a 386 or later:
       the program's own code uses 32-bit registers. */
    .code16
    .globl _start
_start:
    cld
    pushf
    pop     %cx                 /* the flags as they were */

    /* An 8086 keeps flag bits 12 to 15 set whatever is written. */
    mov     %cx, %ax
    and     $0x0fff, %ax
    push    %ax
    popf
    pushf
    pop     %ax
    and     $0xf000, %ax
    cmp     $0xf000, %ax
    je      not_386

    /* A 286 in real mode keeps bits 12 to 15 clear. */
    mov     %cx, %ax
    or      $0xf000, %ax
    push    %ax
    popf
    pushf
    pop     %ax
    test    $0xf000, %ax
    jz      not_386

    push    %cx
    popf

    /* A stack of our own inside the memory we keep, with the upper half of
       ESP clear: the compiled code addresses the stack through ESP and EBP. */
    movl    $__stack_top, %esp

    /* DOS does not clear memory for us. */
    mov     $__bss_start, %di
    mov     $__bss_end, %cx
    sub     %di, %cx
    xor     %al, %al
    rep stosb

    /* Give back to DOS all memory beyond the program, so that the read
       buffer can be obtained from it. ES is still the PSP. */
    mov     $0x4a, %ah
    mov     $__paragraphs, %bx
    int     $0x21
    jc      no_memory

    calll   dos_main

    mov     $0x4c00, %ax
    int     $0x21

not_386:
    mov     $cpu_message, %dx
    mov     $0x09, %ah
    int     $0x21
    mov     $0x4c01, %ax
    int     $0x21

cpu_message:
    .ascii  "cf needs a 386 or later processor.\r\n$"

    /* DOS did not give us the block we run in as ours to resize: the
       read buffer could then overwrite memory that is not ours. */
no_memory:
    mov     $memory_message, %dx
    mov     $0x09, %ah
    int     $0x21
    mov     $0x4c03, %ax
    int     $0x21

memory_message:
    .ascii  "cf cannot resize its memory block.\r\n$"

    /* From here on the calling convention of the compiled code: 32-bit
       pushes, calls and returns. */
    .text
    .code16gcc

/* uint32_t dos_absolute_read(uint32_t drive, uint32_t count, uint32_t first, uint32_t segment)
   INT 25h into segment:0.  Returns AX in the low half and the carry flag in
   bit 16.  INT 25h may change every register but the segment registers, and
   leaves the flags word on the stack. */
    .globl  dos_absolute_read
dos_absolute_read:
    pushl   %ebp
    movl    %esp, %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    pushw   %ds
    movb    8(%ebp), %al
    movw    12(%ebp), %cx
    movw    16(%ebp), %dx
    movw    20(%ebp), %bx
    movw    %bx, %ds
    xorw    %bx, %bx
    int     $0x25
    setc    %dl                 /* the carry first: removing the flags word changes it */
    addw    $2, %sp
    cld                         /* the compiled code's string instructions count upwards */
    popw    %ds
    movzwl  %ax, %eax
    movzbl  %dl, %edx
    shll    $16, %edx
    orl     %edx, %eax
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    retl
