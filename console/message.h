#pragma once

// Puts a text into the image's messages block: on a word boundary, in the order of the source.
// The link layout orders the groups, and has no place for any other constant data.
#define MESSAGE(group) [[gnu::section(".messages." #group), gnu::aligned(4), gnu::no_reorder]]
