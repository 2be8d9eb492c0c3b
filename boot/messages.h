// Everything that the main sequence prints.
#pragma once

namespace message {

extern const char title[];
extern const char subtitle[];
extern const char bad_properties[];
extern const char halted[];
extern const char decompressing[];
extern const char done[];
extern const char failed[];
extern const char data_error[];
extern const char starting[];

}  // namespace message
