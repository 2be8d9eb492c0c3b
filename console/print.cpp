#include <stdarg.h>

#include "console/console.h"
#include "console/message.h"

namespace {

MESSAGE(console) const char zero_word[4] = {};
MESSAGE(console) const char fatal_message[] = "fatal error in lp_Print!";

// The longest literal run, and the longest field.
constexpr int32_t max_length = 256;

struct Directive {
    bool left_adjust;
    char pad;
    int32_t width;
};

int32_t send(const char* chars, int32_t count) {
    return console_write(0, chars, count);
}

void stop_if_too_long(int32_t length) {
    if (length > max_length) {
        send(fatal_message, sizeof fatal_message - 1);
        for (;;) {
        }
    }
}

// The count of characters before `end` or the NUL, whichever comes first.
int32_t length_up_to(const char* text, char end) {
    int32_t length = 0;
    while (text[length] != end && text[length] != '\0') {
        ++length;
    }
    return length;
}

bool skip(const char*& format, char expected) {
    if (*format != expected) {
        return false;
    }
    ++format;
    return true;
}

// Wraps modulo 2^32, so enough digits give a negative number.
int32_t read_decimal(const char*& format) {
    uint32_t value = 0;
    while (*format >= '0' && *format <= '9') {
        value = value * 10 + static_cast<uint32_t>(*format++ - '0');
    }
    return static_cast<int32_t>(value);
}

// Reads what stands between the '%' and the conversion character.
Directive read_directive(const char*& format) {
    Directive directive;
    skip(format, 'l');
    directive.left_adjust = skip(format, '-');
    directive.pad = skip(format, '0') ? '0' : ' ';
    directive.width = read_decimal(format);
    if (skip(format, '.')) {
        read_decimal(format);
    }
    return directive;
}

// 0 for a conversion that prints no number.
uint32_t base_of(char conversion) {
    switch (conversion) {
        case 'b':
            return 2;
        case 'o':
        case 'O':
            return 8;
        case 'd':
        case 'D':
        case 'u':
        case 'U':
            return 10;
        case 'x':
        case 'X':
            return 16;
        default:
            return 0;
    }
}

int32_t number_field(char* field, const Directive& directive, char conversion, uint32_t word) {
    stop_if_too_long(directive.width);  // Digits and sign alone always fit.
    const bool is_signed = conversion == 'd' || conversion == 'D';
    const bool negative = is_signed && static_cast<int32_t>(word) < 0;
    return format_number(field, negative ? -word : word, base_of(conversion), negative,
                         directive.width, directive.left_adjust,
                         static_cast<uint32_t>(directive.pad), conversion == 'X');
}

// The field of a character or a string. Its fill is spaces, whatever the pad character.
int32_t text_field(char* field, const Directive& directive, char conversion, uint32_t word) {
    const bool is_string = conversion == 's';
    const char* string = reinterpret_cast<const char*>(word);
    const int32_t count = is_string ? length_up_to(string, '\0') : 1;
    const int32_t length = count < directive.width ? directive.width : count;
    stop_if_too_long(length);

    for (int32_t i = 0; i < length; ++i) {
        field[i] = ' ';
    }
    char* text = directive.left_adjust ? field : field + length - count;
    for (int32_t i = 0; i < count; ++i) {
        text[i] = is_string ? string[i] : static_cast<char>(word);
    }
    return length;
}

}  // namespace

int32_t lp_Print(const char* format, const uint32_t* arguments) {
    char field[max_length];
    for (;;) {
        const int32_t run = length_up_to(format, '%');
        stop_if_too_long(run);
        send(format, run);
        format += run;
        if (!skip(format, '%')) {
            return send(zero_word, 1);
        }

        const Directive directive = read_directive(format);
        const char conversion = *format;
        if (conversion == '\0') {
            continue;  // A directive that is cut short is dropped.
        }
        if (base_of(conversion) != 0) {
            send(field, number_field(field, directive, conversion, *arguments++));
        } else if (conversion == 'c' || conversion == 's') {
            send(field, text_field(field, directive, conversion, *arguments++));
        } else {
            send(format, 1);
        }
        ++format;
    }
}

int32_t console_print(const char* format, ...) {
    static_assert(_MIPS_SIM == _ABIO32, "only in o32 does a va_list point at a plain run of words");
    va_list arguments;
    va_start(arguments, format);
    const int32_t result = lp_Print(format, static_cast<const uint32_t*>(arguments));
    va_end(arguments);
    return result;
}
