// guest/tests/gte_ops.S — GTE register accessors, one function per register
// and form, reached through tables the way a program's jump table of
// register accessors reaches them:
//
//   gte_data_write_plain[r](v)  MTC2 v to data register r, then returns;
//   gte_data_write_slot[r](v)   returns with the MTC2 in the delay slot of
//                               its JR RA;
//   gte_ctrl_write_plain[r](v), gte_ctrl_write_slot[r](v)  the same with CTC2;
//   gte_data_read[r](), gte_ctrl_read[r]()  MFC2 or CFC2 of register r (the
//                               load delay waited out before returning).
//
// Two commands read back what moved registers fed them:
//   gte_sqr12()   SQR with the 12-bit shift: MAC1-3 and IR1-3 = IR^2 >> 12;
//   gte_nclip()   NCLIP of the screen FIFO: MAC0.
// Both wait out the command's latency before they return.

        .set noreorder
        .set noat
        .text

        .macro FN name
        .type \name, @function
        .align 2
\name:
        .endm
        .macro END name
        .size \name, . - \name
        .endm

        .macro ACCESSORS r
FN gte_dwp_\r
        mtc2    $4, $\r
        nop
        jr      $31
        nop
END gte_dwp_\r
FN gte_dws_\r
        jr      $31
        mtc2    $4, $\r
END gte_dws_\r
FN gte_cwp_\r
        ctc2    $4, $\r
        nop
        jr      $31
        nop
END gte_cwp_\r
FN gte_cws_\r
        jr      $31
        ctc2    $4, $\r
END gte_cws_\r
FN gte_dr_\r
        mfc2    $2, $\r
        nop
        jr      $31
        nop
END gte_dr_\r
FN gte_cr_\r
        cfc2    $2, $\r
        nop
        jr      $31
        nop
END gte_cr_\r
        .endm

        .irp r, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        ACCESSORS \r
        .endr

        .globl gte_sqr12
FN gte_sqr12
        nop
        nop
        .word   0x4A080428              # SQR, sf = 1, lm = 1
        nop
        nop
        nop
        nop
        nop
        nop
        jr      $31
        nop
END gte_sqr12

        .globl gte_nclip
FN gte_nclip
        nop
        nop
        .word   0x4B400006              # NCLIP
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        jr      $31
        nop
END gte_nclip

        .section .rodata
        .align 2
        .macro TABLE name, prefix
        .globl \name
\name:
        .irp r, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        .word   \prefix\r
        .endr
        .size \name, . - \name
        .endm

        TABLE gte_data_write_plain, gte_dwp_
        TABLE gte_data_write_slot, gte_dws_
        TABLE gte_ctrl_write_plain, gte_cwp_
        TABLE gte_ctrl_write_slot, gte_cws_
        TABLE gte_data_read, gte_dr_
        TABLE gte_ctrl_read, gte_cr_
