// Text output on the serial console.
#pragma once

#include <stdint.h>

extern "C" {

// Sends `count` characters, a carriage return after each line feed. A lone NUL sends nothing.
// `opaque` is never read. Returns 0.
int32_t console_write(uint32_t opaque, const char* chars, int32_t count);

// Writes one number's field, without a NUL, and returns its length. The caller guarantees room
// for the field and a base of 2, 8, 10 or 16. Any flag that is not zero counts as set.
int32_t format_number(char* buffer, uint32_t value, uint32_t base, uint32_t negative, int32_t width,
                      uint32_t left_adjust, uint32_t pad, uint32_t upper_case);

// Prints `format`, whose directives are %[l][-][0][width][.precision] and one of b o O u U x X d D
// c s. Returns 0, or stops for good at a literal run or a field of more than 256 characters.
int32_t lp_Print(const char* format, const uint32_t* arguments);

// lp_Print with the 32-bit argument words that follow `format`.
int32_t console_print(const char* format, ...);
}
