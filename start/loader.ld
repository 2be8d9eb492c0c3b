/* The layout in link space. Goes through the C preprocessor. The link fails on any section that
   is not named here. */

#include "boot/memory_map.h"

ENTRY(startup)

SECTIONS
{
    . = LINK_ADDRESS;

    /* The raw image. */
    .image : SUBALIGN(4) {
        *(.startup)
        *(.text .text.*)
        *(.messages.console)
        *(.messages.boot)
        . = ALIGN(4);
        stream_start = .;
        *(.stream)
        stream_end = .;
    } = 0

    /* From here on nothing takes room in the image. */
    .state_block ALIGN(CACHE_LINE_SIZE) (NOLOAD) : {
        state_block = .;
        *(.state_block)
    }
    stack_top = state_block + STATE_BLOCK_SIZE + STACK_SIZE;
    initial_stack_pointer = stack_top - STACK_HEADROOM;
    prob_table = stack_top;

    /* Every object has these sections; they must stay empty, as nothing would set them up. */
    .variables (NOLOAD) : { *(.data .data.* .bss .bss.* .sdata* .sbss* .scommon COMMON) }

    /DISCARD/ : {
        *(.MIPS.abiflags .reginfo .pdr .mdebug.* .gnu.attributes .comment .note.GNU-stack)
    }
}

ASSERT(startup == LINK_ADDRESS, "startup is not the image's first byte")
ASSERT(LINK_ADDRESS % CACHE_LINE_SIZE == 0, "the link address is not on a cache line boundary")
ASSERT(SIZEOF(.state_block) == STATE_BLOCK_SIZE, "the state block has the wrong size")
ASSERT(SIZEOF(.variables) == 0, "the loader has a static variable outside the state block")
