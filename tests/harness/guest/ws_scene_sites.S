// tests/harness/guest/ws_scene_sites.S — the screen tests of ws_scene, at
// fixed addresses (ws_scene.ld places them at 0x80010400) so that its
// game.toml can name their instructions as widescreen sites.

        .set noreorder
        .section .text.ws_sites, "ax", @progbits

// v0 = 1 when the box [a0, a0 + a1) lies on the screen.
        .globl ws_on_screen
        .type ws_on_screen, @function
ws_on_screen:                           // 0x80010400
        slti    $2, $4, 321             // 0x80010400: the left edge left of the right screen edge
        beq     $2, $0, 1f
        addu    $8, $4, $5              // the right edge
        sll     $8, $8, 16              // ... in the upper halfword
        bltz    $8, 1f                  // 0x80010410: the right edge left of the screen
        nop
        jr      $31
        addiu   $2, $0, 1
1:      jr      $31
        move    $2, $0
        .size ws_on_screen, . - ws_on_screen

// v0 = 0 when the three packed vertex words a0..a2 all lie left of the
// screen (the sign bits of their x ANDed together).
        .globl ws_tri_on_screen
        .type ws_tri_on_screen, @function
ws_tri_on_screen:                       // 0x80010428
        ori     $9, $0, 0x8000
        and     $8, $4, $9              // 0x8001042C
        and     $8, $5, $8              // 0x80010430
        and     $8, $6, $8              // 0x80010434
        bne     $8, $0, 1f              // 0x80010438
        nop
        jr      $31
        addiu   $2, $0, 1
1:      jr      $31
        move    $2, $0
        .size ws_tri_on_screen, . - ws_tri_on_screen

// Stores a backdrop's x a1 at a0.
        .globl ws_store_backdrop_x
        .type ws_store_backdrop_x, @function
ws_store_backdrop_x:                    // 0x80010450
        sh      $5, 0($4)               // 0x80010450
        jr      $31
        nop
        .size ws_store_backdrop_x, . - ws_store_backdrop_x

// v0 = the screen's left edge, a0 pixels inside it, as 0 - a0.
        .globl ws_left_edge
        .type ws_left_edge, @function
ws_left_edge:                           // 0x8001045C
        subu    $2, $0, $4              // 0x8001045C
        jr      $31
        nop
        .size ws_left_edge, . - ws_left_edge
