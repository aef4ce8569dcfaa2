# guest/demo/src/gte.S — the geometry coprocessor (COP2) for the demo:
# set-up of its control registers, vertex projection (RTPS, RTPT), the
# facing test (NCLIP), depth averaging (AVSZ4) and lighting (NCCS).
#
# Data registers: VXY0 $0, VZ0 $1, VXY1 $2, VZ1 $3, VXY2 $4, VZ2 $5, RGBC $6,
# OTZ $7, SXY0-2 $12-$14, SZ3 $19, RGB2 $22, MAC0 $24. Control registers:
# rotation $0-$4, translation $5-$7, light matrix $8-$12, back colour
# $13-$15, colour matrix $16-$20, OFX $24, OFY $25, H $26, ZSF3 $29, ZSF4 $30.
# A value moved into the GTE is usable two instructions later; a value moved
# out is usable one instruction later.

        .set    noreorder
        .set    noat
        .text

        .macro  func name
        .section .text.\name, "ax", @progbits
        .globl  \name
        .type   \name, @function
        .align  2
\name:
        .endm

        .macro  endfunc name
        .size   \name, . - \name
        .endm

        # Two halfwords at off(base) into one word of rd (low one first).
        .macro  pair rd, base, off
        lhu     \rd, \off(\base)
        lhu     $at, \off+2(\base)
        nop
        sll     $at, $at, 16
        or      \rd, \rd, $at
        .endm

        # Writes data register sxy as two halfwords to off(base).
        .macro  store_xy sxy, base, off
        mfc2    $t0, \sxy
        nop
        sh      $t0, \off(\base)
        srl     $t0, $t0, 16
        sh      $t0, \off+2(\base)
        .endm

        # A vertex (x, y, z halfwords) at base into VXYn, VZn.
        .macro  load_vertex base, vxy, vz
        pair    $t0, \base, 0
        lh      $t1, 4(\base)
        mtc2    $t0, \vxy
        mtc2    $t1, \vz
        .endm

func gte_enable
        mfc0    $t0, $12
        lui     $t1, 0x4000
        or      $t0, $t0, $t1
        mtc0    $t0, $12
        nop
        jr      $ra
        nop
endfunc gte_enable

# gte_set_screen(ofx, ofy, h): screen centre in pixels, projection distance.
func gte_set_screen
        sll     $a0, $a0, 16
        sll     $a1, $a1, 16
        ctc2    $a0, $24
        ctc2    $a1, $25
        ctc2    $a2, $26
        li      $t0, 1365               # ZSF3: 4096 / 3
        ctc2    $t0, $29
        li      $t0, 1024               # ZSF4: 4096 / 4
        ctc2    $t0, $30
        ctc2    $zero, $27              # no depth cueing
        ctc2    $zero, $28
        jr      $ra
        nop
endfunc gte_set_screen

# A 3 x 3 matrix of halfwords at a0 into five control registers.
        .macro  set_matrix r0, r1, r2, r3, r4
        pair    $t0, $a0, 0
        pair    $t1, $a0, 4
        pair    $t2, $a0, 8
        pair    $t3, $a0, 12
        lh      $t4, 16($a0)
        ctc2    $t0, $\r0
        ctc2    $t1, $\r1
        ctc2    $t2, $\r2
        ctc2    $t3, $\r3
        ctc2    $t4, $\r4
        .endm

func gte_set_rotation
        set_matrix 0, 1, 2, 3, 4
        jr      $ra
        nop
endfunc gte_set_rotation

func gte_set_light_matrix
        set_matrix 8, 9, 10, 11, 12
        jr      $ra
        nop
endfunc gte_set_light_matrix

func gte_set_colour_matrix
        set_matrix 16, 17, 18, 19, 20
        jr      $ra
        nop
endfunc gte_set_colour_matrix

# gte_set_translation(m): the matrix's translation words (offset 20).
func gte_set_translation
        lw      $t0, 20($a0)
        lw      $t1, 24($a0)
        lw      $t2, 28($a0)
        ctc2    $t0, $5
        ctc2    $t1, $6
        ctc2    $t2, $7
        jr      $ra
        nop
endfunc gte_set_translation

func gte_set_back_colour
        ctc2    $a0, $13
        ctc2    $a1, $14
        ctc2    $a2, $15
        jr      $ra
        nop
endfunc gte_set_back_colour

# gte_project3(a, b, c, xy): RTPT, then NCLIP; returns MAC0.
func gte_project3
        load_vertex $a0, $0, $1
        load_vertex $a1, $2, $3
        load_vertex $a2, $4, $5
        nop
        nop
        cop2    0x0280030               # RTPT
        cop2    0x1400006               # NCLIP
        mfc2    $v0, $24
        store_xy $12, $a3, 0
        store_xy $13, $a3, 4
        store_xy $14, $a3, 8
        jr      $ra
        nop
endfunc gte_project3

# gte_project_next(d, xy): RTPS of the fourth vertex, then AVSZ4; returns OTZ.
func gte_project_next
        load_vertex $a0, $0, $1
        nop
        nop
        cop2    0x0180001               # RTPS
        store_xy $14, $a1, 0
        cop2    0x168002E               # AVSZ4
        mfc2    $v0, $7
        nop
        jr      $ra
        nop
endfunc gte_project_next

# gte_project1(v, xy): RTPS; returns SZ3.
func gte_project1
        load_vertex $a0, $0, $1
        nop
        nop
        cop2    0x0180001               # RTPS
        store_xy $14, $a1, 0
        mfc2    $v0, $19
        nop
        jr      $ra
        nop
endfunc gte_project1

# gte_light(normal, rgb): NCCS; returns the lit colour (0xBBGGRR).
func gte_light
        load_vertex $a0, $0, $1
        mtc2    $a1, $6
        nop
        nop
        cop2    0x108041B               # NCCS
        mfc2    $v0, $22
        lui     $t0, 0x00FF
        ori     $t0, $t0, 0xFFFF
        jr      $ra
        and     $v0, $v0, $t0
endfunc gte_light
