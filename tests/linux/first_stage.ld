/* Below the load address, where the loader touches nothing. */

#include "boot/memory_map.h"

ENTRY(first_stage)

SECTIONS
{
    . = LOAD_ADDRESS - 0x10000;
    .text : { *(.text .text.*) }
    /DISCARD/ : { *(*) }
}
