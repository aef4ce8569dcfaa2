// guest/tests/unresolved_ops.S — instructions that raise exceptions the
// kernel does not resolve, each at a known address (unr_sites) and outside
// any delay slot, so that resuming at EPC + 4 goes on after it.
//
// unr_load_word(address, keep): v0 = keep, then LW v0 from address;
//   returns v0 (unchanged when the load faults).
// unr_store_half(address, value): SH of value to address.
// unr_reserved(): runs an opcode the R3000A does not define, then returns.
//   It lives in the data segment: the program's code holds only
//   instructions that exist.

        .set noreorder
        .set noat
        .text

        .globl unr_load_word
        .type unr_load_word, @function
        .align 2
unr_load_word:
        move    $2, $5
load_site:
        lw      $2, 0($4)
        nop
        jr      $31
        nop
        .size unr_load_word, . - unr_load_word

        .globl unr_store_half
        .type unr_store_half, @function
        .align 2
unr_store_half:
store_site:
        sh      $5, 0($4)
        jr      $31
        nop
        .size unr_store_half, . - unr_store_half

        .data
        .align 2
        .globl unr_reserved
unr_reserved:
        .word   0xFC000000              # primary opcode 0x3F: not an R3000A instruction
        jr      $31
        nop

// Addresses of the faulting instructions: load, store, reserved.
        .globl unr_sites
unr_sites:
        .word   load_site, store_site, unr_reserved
