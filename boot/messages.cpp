#include "boot/messages.h"

#include "console/message.h"

namespace message {

// The order is part of the image's format.
MESSAGE(boot) const char title[] = "\n\nQuorvel kernel loader for AR7XXX/AR9XXX\n";
MESSAGE(boot) const char subtitle[] = "Self-relocating LZMA loader, MIPS32 big-endian build\n";
MESSAGE(boot) const char bad_properties[] = "Incorrect LZMA stream properties!\n";
MESSAGE(boot) const char halted[] = "\nSystem halted!\n";
MESSAGE(boot) const char decompressing[] = "Decompressing kernel... ";
MESSAGE(boot) const char done[] = "done!\n";
MESSAGE(boot) const char failed[] = "failed, ";
MESSAGE(boot) const char data_error[] = "data error!\n";
MESSAGE(boot) const char starting[] = "Starting kernel at %08x...\n\n";

}  // namespace message
