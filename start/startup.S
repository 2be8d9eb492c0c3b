// The image's entry, and the only code that runs before the image is at its link address.
// There is no stack yet, every branch is relative, and a0 to a3 belong to the kernel.

#include "boot/cache.h"
#include "boot/memory_map.h"

#define CP0_COUNT       $9
#define CP0_COMPARE     $11
#define CP0_STATUS      $12
#define CP0_CAUSE       $13
#define CP0_CONFIG      $16
#define CP0_WATCH_LO    $18
#define CP0_WATCH_HI    $19

#define STATUS_CU0              0x10000000
#define STATUS_KSU_ERL_EXL_IE   0x1F
#define CONFIG_K0               7
#define CONFIG_K0_CACHEABLE     3

#define WORD_SIZE 4

        .set    noreorder
        .section .startup, "ax"
        .globl  startup
        .type   startup, @function
startup:
        // Kernel mode with no watchpoint and no interrupt: there is no handler for either.
        mtc0    $zero, CP0_WATCH_LO
        mtc0    $zero, CP0_WATCH_HI
        mtc0    $zero, CP0_CAUSE
        mfc0    $t0, CP0_STATUS
        li      $t1, STATUS_CU0 | STATUS_KSU_ERL_EXL_IE
        or      $t0, $t1
        xori    $t0, STATUS_KSU_ERL_EXL_IE
        mtc0    $t0, CP0_STATUS
        ehb

        mfc0    $t0, CP0_CONFIG
        li      $t1, ~CONFIG_K0
        and     $t0, $t1
        ori     $t0, CONFIG_K0_CACHEABLE
        mtc0    $t0, CP0_CONFIG
        nop
        mtc0    $zero, CP0_COUNT
        mtc0    $zero, CP0_COMPARE
        ehb

#define run_offset      $t0
#define source          $t1
#define cursor          $t2
#define end             $t3
#define word            $t4
#define more            $t5

        // `la` gives the label's link address, `bal` its run address.
        la      run_offset, .Lreturn_point
        bal     .Lreturn_point
         nop
.Lreturn_point:
        subu    run_offset, $ra, run_offset
        beqz    run_offset, .Lat_link_address
         li     cursor, LINK_ADDRESS

        addu    source, cursor, run_offset
        la      end, state_block
.Lcopy_word:
        lw      word, 0(source)
        addiu   cursor, WORD_SIZE
        slt     more, cursor, end
        sw      word, -WORD_SIZE(cursor)
        bnez    more, .Lcopy_word
         addiu  source, WORD_SIZE

        // The copy cannot be fetched yet. The link puts both of its ends on a line boundary.
        li      cursor, LINK_ADDRESS
        beq     cursor, end, .Lcoherent
         nop
.Lmaintain_line:
        cache   HIT_WRITEBACK_INV_D, 0(cursor)
        cache   HIT_INVALIDATE_I, 0(cursor)
        addiu   cursor, CACHE_LINE_SIZE
        bne     cursor, end, .Lmaintain_line
         nop
.Lcoherent:
        sync

.Lat_link_address:
        la      cursor, state_block
        addiu   end, cursor, STATE_BLOCK_SIZE
.Lclear_word:
        beq     cursor, end, .Lcleared
         nop
        sw      $zero, 0(cursor)
        b       .Lclear_word
         addiu  cursor, WORD_SIZE
.Lcleared:

        la      $sp, initial_stack_pointer
        la      $t0, boot_kernel
        jr      $t0
         nop
        .size   startup, . - startup
