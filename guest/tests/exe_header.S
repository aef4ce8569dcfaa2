// guest/tests/exe_header.S — the PS-X EXE header, filled from link symbols.
// Fields: magic, entry pc, gp, text address and size (a multiple of 2 KiB),
// data (unused), bss address and size (the loader clears it), stack base and
// size (initial sp = base + size).

        .section .psxexe_header, "a", @progbits
        .ascii  "PS-X EXE"
        .word   0, 0
        .word   _start              // 0x10 initial pc
        .word   0                   // 0x14 initial gp
        .word   __text_start        // 0x18 load address
        .word   __payload_size      // 0x1C bytes loaded
        .word   0, 0                // 0x20 data address and size
        .word   __bss_start         // 0x28 bss address
        .word   __bss_size          // 0x2C bss size
        .word   0x801FFF00          // 0x30 stack base
        .word   0                   // 0x34 stack size
        .word   0, 0, 0, 0, 0       // 0x38 loader scratch
        .ascii  "Quorvalen guest test program"
        .org    0x800, 0
