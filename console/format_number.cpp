#include "console/console.h"

namespace {

char digit_character(uint32_t digit, bool upper_case) {
    const uint32_t first_letter = upper_case ? 'A' : 'a';
    return static_cast<char>(digit < 10 ? '0' + digit : first_letter + (digit - 10));
}

void reverse(char* first, char* last) {
    for (; first < last; ++first, --last) {
        const char held = *first;
        *first = *last;
        *last = held;
    }
}

}  // namespace

// The field is built backwards, from the least significant digit on, and turned round at the end.
int32_t format_number(char* buffer, uint32_t value, uint32_t base, uint32_t negative, int32_t width,
                      uint32_t left_adjust, uint32_t pad, uint32_t upper_case) {
    int32_t used = 0;
    do {
        buffer[used++] = digit_character(value % base, upper_case);
        value /= base;
    } while (value != 0);
    if (negative) {
        buffer[used++] = '-';
    }

    const int32_t length = used < width ? width : used;
    const char fill = left_adjust ? ' ' : static_cast<char>(pad);
    for (int32_t i = used; i < length; ++i) {
        buffer[i] = fill;
    }
    if (negative && fill == '0') {  // The zeros go between the sign and the digits.
        buffer[used - 1] = '0';
        buffer[length - 1] = '-';
    }

    reverse(buffer, buffer + (left_adjust ? used : length) - 1);
    return length;
}
