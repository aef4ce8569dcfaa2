// guest/tests/ramcode_ops.S — a routine the run-time code test copies into
// RAM above the program and calls there. It uses only relative branches and
// its arguments, so it runs wherever it is copied: a loop with a branch and
// its delay slot, a multiply, a timed load from a table, and a return.

        .set noreorder
        .set noat
        .text

// v0 = sum over i < a0 of ((3i + a1) ^ (i << 1)) + i * a1 + a2[i & 7].
        .globl ramcode_sum
        .type ramcode_sum, @function
        .align 2
ramcode_sum:
        move    $v0, $zero
        beqz    $a0, 2f
        move    $t0, $zero
1:
        sll     $t1, $t0, 1
        addu    $t2, $t0, $t0
        addu    $t2, $t2, $t0
        addu    $t2, $t2, $a1
        xor     $t2, $t2, $t1
        addu    $v0, $v0, $t2
        mult    $t0, $a1
        andi    $t4, $t0, 7
        sll     $t4, $t4, 2
        addu    $t4, $t4, $a2
        lw      $t5, 0($t4)
        mflo    $t3
        addu    $v0, $v0, $t3
        addu    $v0, $v0, $t5
        addiu   $t0, $t0, 1
        bne     $t0, $a0, 1b
        nop
2:
        jr      $ra
        nop
        .globl ramcode_sum_end
ramcode_sum_end:
        .size ramcode_sum, . - ramcode_sum
