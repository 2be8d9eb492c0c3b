// All that the LZMA SDK needs of a C library; the loader links none. It copies 20 bytes at most.
#pragma once

#include <stddef.h>

inline void* memcpy(void* destination, const void* source, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        static_cast<char*>(destination)[i] = static_cast<const char*>(source)[i];
    }
    return destination;
}
