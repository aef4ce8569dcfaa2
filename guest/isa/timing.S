# guest/isa/timing.S — instruction sequences whose cycle accounting has edge
# cases: loads back to back, loads in delay slots, credit carried across a
# block end, the credit of slot 0, device accesses and callback stores in
# the middle of a block, multiply and divide stalls, byte accesses and
# status-register writes. a0 = a RAM buffer of at least 64 bytes, a1 = an
# address outside RAM (a device register or the scratchpad), a2 = a loop
# count of at least 1. The results (v0, v1, the buffer) are checksums.
#include "isa.inc"
        .text

# Back-to-back loads to one register put credit into slot 0, which the delay
# slot of every later load may use; the branch's delay slot holds a load, so
# the loop head starts with that load pending.
        func    t_tm_loads
        move    $v0, $zero
1:      lw      $t0, 0($a0)
        lw      $t0, 4($a0)
        addu    $v0, $v0, $t0
        lw      $t1, 8($a0)
        lhu     $t2, 12($a0)
        addu    $v0, $v0, $t1
        lw      $t3, 16($a0)
        nop
        addu    $v0, $v0, $t2
        lh      $t5, 22($a0)
        lh      $t5, 26($a0)
        lw      $t6, 28($a0)
        addu    $v0, $v0, $t5
        addu    $v0, $v0, $t6
        addiu   $a2, $a2, -1
        bne     $a2, $zero, 1b
        lw      $t4, 20($a0)
        addu    $v0, $v0, $t4
        jr      $ra
        addu    $v0, $v0, $t3
        endfunc t_tm_loads

# A load just before a branch: its credit is still there when the next
# block starts, and instructions that do not touch the register use it.
        func    t_tm_credit
        move    $v0, $zero
1:      lw      $t0, 0($a0)
        addiu   $a2, $a2, -1
        bne     $a2, $zero, 2f
        addiu   $v1, $v1, 1
        b       3f
        nop
2:      addiu   $v1, $v1, 3
        addiu   $t1, $v1, 5
        xor     $v1, $v1, $t1
        b       1b
        addu    $v0, $v0, $t0
3:      lw      $t0, 4($a0)
        lw      $t1, 8($a0)
        addu    $v0, $v0, $t1
# Credit of 4 into a block whose last instruction touches the register,
# then into one that leaves some of it.
        lw      $t0, 12($a0)
        b       4f
        nop
4:      addiu   $v1, $v1, 1
        b       5f
        addu    $v0, $v0, $t0
5:      lw      $t0, 16($a0)
        b       6f
        nop
6:      addiu   $v1, $v1, 1
        b       7f
        nop
7:      jr      $ra
        addu    $v0, $v0, $t0
        endfunc t_tm_credit

# Device accesses and stores outside RAM among RAM loads and stores, all in
# one block; a1 is read, written and read again.
        func    t_tm_device
        move    $v0, $zero
1:      lw      $t0, 0($a0)
        addiu   $t1, $t0, 7
        sw      $t1, 32($a0)
        lw      $t2, 0($a1)
        addu    $v0, $v0, $t2
        sh      $t1, 0($a1)
        sb      $t1, 36($a0)
        lhu     $t3, 2($a1)
        lw      $t4, 32($a0)
        addu    $v0, $v0, $t3
        sw      $t4, 0($a1)
        addu    $v0, $v0, $t4
        lbu     $t5, 36($a0)
        addiu   $a2, $a2, -1
        bne     $a2, $zero, 1b
        addu    $v0, $v0, $t5
        jr      $ra
        nop
        endfunc t_tm_device

# Multiply and divide in the middle of blocks: the results are read early
# (a stall), late (none) and right after a load.
        func    t_tm_muldiv
        move    $v0, $zero
1:      lw      $t0, 0($a0)
        mult    $t0, $a2
        addiu   $t1, $t0, 3
        mflo    $t2
        divu    $zero, $t2, $t1
        lw      $t3, 4($a0)
        addu    $v0, $v0, $t2
        sll     $t3, $t3, 1
        xor     $t3, $t3, $v0
        addu    $t3, $t3, $t1
        or      $t3, $t3, $t0
        subu    $t3, $t3, $a2
        mfhi    $t4
        addu    $v0, $v0, $t4
        multu   $v0, $t3
        mfhi    $t5
        addiu   $a2, $a2, -1
        bne     $a2, $zero, 1b
        addu    $v0, $v0, $t5
        jr      $ra
        nop
        endfunc t_tm_muldiv

# Bytes and halves, loaded and stored, with unaligned word pairs.
        func    t_tm_bytes
        move    $v0, $zero
1:      lbu     $t0, 0($a0)
        lb      $t1, 1($a0)
        addu    $t0, $t0, $t1
        sb      $t0, 40($a0)
        lwl     $t2, 7($a0)
        lwr     $t2, 4($a0)
        sh      $t2, 42($a0)
        lhu     $t3, 42($a0)
        swl     $t3, 47($a0)
        swr     $t3, 44($a0)
        addu    $v0, $v0, $t3
        lbu     $t4, 40($a0)
        addiu   $a2, $a2, -1
        bne     $a2, $zero, 1b
        addu    $v0, $v0, $t4
        jr      $ra
        nop
        endfunc t_tm_bytes

# Status-register writes in the middle of a block: interrupts stay off, the
# cache stays attached.
        func    t_tm_status
        mfc0    $t0, $12
        move    $v0, $zero
1:      lw      $t1, 0($a0)
        ori     $t2, $t0, 0x0400
        mtc0    $t2, $12
        addu    $v0, $v0, $t1
        sw      $v0, 48($a0)
        mtc0    $t0, $12
        lw      $t3, 48($a0)
        addiu   $a2, $a2, -1
        bne     $a2, $zero, 1b
        addu    $v0, $v0, $t3
        jr      $ra
        nop
        endfunc t_tm_status

# Coprocessor moves in the shadow of loads: a status read two instructions
# after a load, then a GTE read that waits for the command before it. Each
# makes its register a pending load (v0 = SR, v1 = MAC0).
        func    t_tm_moves
        lw      $t0, 0($a0)
        nop
        mfc0    $v0, $12
        nop
        lw      $t1, 4($a0)
        c2      0x1400006
        mfc2    $v1, $24
        nop
        jr      $ra
        nop
        endfunc t_tm_moves

# Writes that give the block-end interrupt check work, in the middle of
# blocks, in a loop long enough to cross device deadlines, a vertical blank
# and the periodic maintenance poll. Of every 64 passes, the 31 before the
# last write I_MASK (a1 + 4, a1 = I_STAT): every line on odd passes, none
# on even ones, so interrupts are pending (and masked by SR) at some block
# ends; the last acknowledges I_STAT, clears I_MASK and requests a software
# interrupt in Cause with SR enabling it (interrupts stay off), which the
# next three passes keep without touching the interrupt controller.
        func    t_tm_attention
        mfc0    $t0, $12
        mfc0    $t5, $13
        ori     $t3, $t0, 0x0300
        ori     $t4, $t5, 0x0100
        li      $t8, 60
        move    $v0, $zero
1:      lw      $t1, 0($a0)
        andi    $t2, $a2, 63
        andi    $t6, $a2, 32
        bne     $t6, $zero, 4f
        andi    $t6, $a2, 1
        subu    $t6, $zero, $t6
        andi    $t6, $t6, 0x7FF
        sw      $t6, 4($a1)
4:      addu    $v0, $v0, $t1
        lw      $t7, 0($a1)
        bne     $t2, $zero, 2f
        xor     $v0, $v0, $t7
        sw      $zero, 0($a1)
        sw      $zero, 4($a1)
        mtc0    $t3, $12
        b       3f
        mtc0    $t4, $13
2:      bne     $t2, $t8, 3f
        nop
        mtc0    $t5, $13
        mtc0    $t0, $12
3:      addiu   $a2, $a2, -1
        bne     $a2, $zero, 1b
        addu    $v0, $v0, $t1
        mtc0    $t5, $13
        mtc0    $t0, $12
        jr      $ra
        sw      $zero, 4($a1)
        endfunc t_tm_attention

# Loops whose later passes run with the block's state kept aside: a loop of
# one block that copies a2 words from a0 to a1 (here a1 is RAM) and sums
# them, then a loop of two blocks, the first storing the running sum back
# over each word it passed, the second loading the next, then one of three.
# A destination that runs into a page whose stores go through the bus
# leaves the loop there.
        func    t_tm_loops
        move    $v0, $zero
        move    $t3, $a2
        move    $t4, $a0
1:      lw      $t1, 0($t4)
        addiu   $t4, $t4, 4
        addu    $v0, $v0, $t1
        sw      $t1, 0($a1)
        addiu   $t3, $t3, -1
        bne     $t3, $zero, 1b
        addiu   $a1, $a1, 4
        move    $t3, $a2
        b       3f
        move    $t4, $a0
2:      sw      $v0, -4($t4)
        addiu   $t3, $t3, -1
        beq     $t3, $zero, 4f
        xor     $v0, $v0, $t3
3:      lw      $t5, 0($t4)
        addiu   $t4, $t4, 4
        bne     $t3, $zero, 2b
        addu    $v0, $v0, $t5
        # Three blocks: the first loads and leaves halfway, the second goes
        # on, the third (no load) stores and goes back to the first.
4:      move    $t3, $a2
        srl     $t9, $a2, 1
        move    $t4, $a0
5:      lw      $t5, 0($t4)
        addiu   $t4, $t4, 4
        beq     $t3, $t9, 7f
        addu    $v0, $v0, $t5
        b       6f
        xor     $v0, $v0, $t3
6:      sw      $v0, -4($t4)
        addiu   $t3, $t3, -1
        bne     $t3, $zero, 5b
        nop
7:      jr      $ra
        nop
        endfunc t_tm_loops

# Multiplies and divides in loops whose later passes run with the state kept
# aside. First a multiply after a register load (which sets the device
# deadline again) and a status write (after which the fast form takes over
# again). A loop of one block multiplies by a multiplier whose size changes
# from pass to pass (7, 10 and 14 cycles) and reads LO five instructions on,
# where the read's own cycle covers the last one for the smallest; the next
# pass reads HI of a second multiply. A loop of one block divides each word
# (a2 words at a0), reads HI two instructions on and divides by it, by zero
# too. A nest's inner loop multiplies each word by 3 until it passes a bound,
# reading LO at once. Then a read in a load's shadow, and one the result is
# ready for with the read's own cycle.
        func    t_tm_mulloop
        mfc0    $t0, $12
        lw      $t1, 0($a1)
        mtc0    $t0, $12
        mult    $t1, $t0
        mflo    $v0
        li      $t1, 1
        lui     $t2, 0x41C6
        ori     $t2, $t2, 0x4E6D
        move    $t0, $a0
        move    $t3, $a2
1:      mfhi    $t7
        srlv    $t4, $t1, $t3
        mult    $t4, $t2
        addiu   $t0, $t0, 4
        addu    $v0, $v0, $t7
        xor     $t6, $v0, $t3
        sll     $t6, $t6, 1
        subu    $v0, $v0, $t6
        mflo    $t1
        addiu   $t1, $t1, 12345
        sw      $t1, -4($t0)
        mult    $t1, $t3
        addiu   $t3, $t3, -1
        bne     $t3, $zero, 1b
        addu    $v0, $v0, $t1
        move    $t3, $a2
        move    $t0, $a0
2:      lw      $t5, 0($t0)
        addiu   $t0, $t0, 4
        divu    $zero, $t5, $t3
        addu    $v0, $v0, $t5
        mfhi    $t6
        div     $zero, $v0, $t6
        mflo    $t7
        addiu   $t3, $t3, -1
        xor     $v0, $v0, $t7
        bne     $t3, $zero, 2b
        addu    $v0, $v0, $t6
        move    $t3, $a2
        move    $t0, $a0
        li      $t2, 3
3:      lw      $t5, 0($t0)
        nop
        andi    $t5, $t5, 0xFF
        addiu   $t5, $t5, 1
4:      multu   $t5, $t2
        mflo    $t5
        sltiu   $t6, $t5, 0x7000
        bne     $t6, $zero, 4b
        addu    $v0, $v0, $t5
        sw      $t5, 0($t0)
        addiu   $t3, $t3, -1
        bne     $t3, $zero, 3b
        addiu   $t0, $t0, 4
        # A read whose stall takes a load's credit, then one that the
        # result is ready for with the read's own cycle.
        lw      $t5, 0($a0)
        li      $t4, 5
        mult    $t4, $t4
        mflo    $t6
        b       5f
        addu    $v0, $v0, $t6
5:      mult    $t4, $t4
        addiu   $t6, $t6, 1
        addiu   $t6, $t6, 1
        addiu   $t6, $t6, 1
        addiu   $t6, $t6, 1
        addiu   $t6, $t6, 1
        mflo    $t7
        jr      $ra
        addu    $v0, $v0, $t7
        endfunc t_tm_mulloop

# A loop nest like a shell sort's: a2 words at a0, filled from a
# shift-register sequence, then sorted by insertion with the gaps a2/2,
# a2/4 .. 1. The inner loop runs inside the middle one, and the middle one
# goes back to its head from two blocks (after the inner loop ran out at the
# array's start, and after the compare ended it), so its passes move among
# several blocks on more than one path. An array that runs into a page
# whose stores go through the bus leaves the nest there.
        func    t_tm_nest
        move    $v0, $zero
        move    $t0, $a0
        move    $t1, $a2
        li      $t2, 0x1234567
1:      sll     $t3, $t2, 13
        xor     $t2, $t2, $t3
        srl     $t3, $t2, 17
        xor     $t2, $t2, $t3
        sll     $t3, $t2, 5
        xor     $t2, $t2, $t3
        sw      $t2, 0($t0)
        addiu   $t1, $t1, -1
        bne     $t1, $zero, 1b
        addiu   $t0, $t0, 4
        srl     $t6, $a2, 1
2:      beq     $t6, $zero, 9f
        sll     $t7, $t6, 2
        move    $t1, $t6
3:      sll     $t8, $t1, 2
        addu    $t8, $a0, $t8
        lw      $t3, 0($t8)
        move    $t4, $t1
4:      subu    $t9, $t8, $t7
        lw      $t5, 0($t9)
        nop
        sltu    $v1, $t3, $t5
        beq     $v1, $zero, 5f
        nop
        sw      $t5, 0($t8)
        subu    $t4, $t4, $t6
        move    $t8, $t9
        sltu    $v1, $t4, $t6
        beq     $v1, $zero, 4b
        nop
        sw      $t3, 0($t8)
        addiu   $t1, $t1, 1
        bne     $t1, $a2, 3b
        addu    $v0, $v0, $t4
        b       2b
        srl     $t6, $t6, 1
5:      sw      $t3, 0($t8)
        addiu   $t1, $t1, 1
        bne     $t1, $a2, 3b
        xor     $v0, $v0, $t4
        b       2b
        srl     $t6, $t6, 1
9:      jr      $ra
        nop
        endfunc t_tm_nest
