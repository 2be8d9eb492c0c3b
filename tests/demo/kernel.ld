/* A kernel is entered at its first byte, at the load address. */

#include "boot/memory_map.h"

ENTRY(demo_kernel)

SECTIONS
{
    . = LOAD_ADDRESS;
    .image : { *(.entry) *(.text .text.*) *(.messages.*) *(.rodata .rodata.*) }
    /DISCARD/ : { *(*) }
}
