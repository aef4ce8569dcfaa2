// guest/tests/exc_ops.S — register preservation across an exception.
//
// exc_syscall_regs(service, out[32]) fills every general register except
// a0 (the service), k0, k1 and sp with a pattern ((0x5A00 + n) << 16 |
// n * 0x101 for register n), executes SYSCALL with a0 = service, and stores
// what the registers hold afterwards into out[n].

        .set noreorder
        .set noat
        .text
        .globl exc_syscall_regs
        .type exc_syscall_regs, @function
        .align 2
exc_syscall_regs:
        addiu   $29, $29, -176
        sw      $16, 0($29)
        sw      $17, 4($29)
        sw      $18, 8($29)
        sw      $19, 12($29)
        sw      $20, 16($29)
        sw      $21, 20($29)
        sw      $22, 24($29)
        sw      $23, 28($29)
        sw      $30, 32($29)
        sw      $28, 36($29)
        sw      $31, 40($29)
        sw      $5, 44($29)
        lui     $1, 0x5A01
        ori     $1, $1, 0x0101
        lui     $2, 0x5A02
        ori     $2, $2, 0x0202
        lui     $3, 0x5A03
        ori     $3, $3, 0x0303
        lui     $5, 0x5A05
        ori     $5, $5, 0x0505
        lui     $6, 0x5A06
        ori     $6, $6, 0x0606
        lui     $7, 0x5A07
        ori     $7, $7, 0x0707
        lui     $8, 0x5A08
        ori     $8, $8, 0x0808
        lui     $9, 0x5A09
        ori     $9, $9, 0x0909
        lui     $10, 0x5A0A
        ori     $10, $10, 0x0A0A
        lui     $11, 0x5A0B
        ori     $11, $11, 0x0B0B
        lui     $12, 0x5A0C
        ori     $12, $12, 0x0C0C
        lui     $13, 0x5A0D
        ori     $13, $13, 0x0D0D
        lui     $14, 0x5A0E
        ori     $14, $14, 0x0E0E
        lui     $15, 0x5A0F
        ori     $15, $15, 0x0F0F
        lui     $16, 0x5A10
        ori     $16, $16, 0x1010
        lui     $17, 0x5A11
        ori     $17, $17, 0x1111
        lui     $18, 0x5A12
        ori     $18, $18, 0x1212
        lui     $19, 0x5A13
        ori     $19, $19, 0x1313
        lui     $20, 0x5A14
        ori     $20, $20, 0x1414
        lui     $21, 0x5A15
        ori     $21, $21, 0x1515
        lui     $22, 0x5A16
        ori     $22, $22, 0x1616
        lui     $23, 0x5A17
        ori     $23, $23, 0x1717
        lui     $24, 0x5A18
        ori     $24, $24, 0x1818
        lui     $25, 0x5A19
        ori     $25, $25, 0x1919
        lui     $28, 0x5A1C
        ori     $28, $28, 0x1C1C
        lui     $30, 0x5A1E
        ori     $30, $30, 0x1E1E
        lui     $31, 0x5A1F
        ori     $31, $31, 0x1F1F
        syscall
        sw      $1, 52($29)
        sw      $2, 56($29)
        sw      $3, 60($29)
        sw      $4, 64($29)
        sw      $5, 68($29)
        sw      $6, 72($29)
        sw      $7, 76($29)
        sw      $8, 80($29)
        sw      $9, 84($29)
        sw      $10, 88($29)
        sw      $11, 92($29)
        sw      $12, 96($29)
        sw      $13, 100($29)
        sw      $14, 104($29)
        sw      $15, 108($29)
        sw      $16, 112($29)
        sw      $17, 116($29)
        sw      $18, 120($29)
        sw      $19, 124($29)
        sw      $20, 128($29)
        sw      $21, 132($29)
        sw      $22, 136($29)
        sw      $23, 140($29)
        sw      $24, 144($29)
        sw      $25, 148($29)
        sw      $28, 160($29)
        sw      $30, 168($29)
        sw      $31, 172($29)
        lw      $5, 44($29)
        addiu   $8, $29, 48
        addiu   $9, $0, 32
1:      lw      $10, 0($8)
        addiu   $8, $8, 4
        addiu   $9, $9, -1
        sw      $10, 0($5)
        bne     $9, $0, 1b
        addiu   $5, $5, 4
        lw      $16, 0($29)
        lw      $17, 4($29)
        lw      $18, 8($29)
        lw      $19, 12($29)
        lw      $20, 16($29)
        lw      $21, 20($29)
        lw      $22, 24($29)
        lw      $23, 28($29)
        lw      $30, 32($29)
        lw      $28, 36($29)
        lw      $31, 40($29)
        jr      $31
        addiu   $29, $29, 176
        .size exc_syscall_regs, . - exc_syscall_regs
