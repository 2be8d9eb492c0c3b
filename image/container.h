#pragma once

#include "image/files.h"

// The ELF file that has the first stage put the raw image at the load address and enter it.
Bytes wrap_in_container(const Bytes& raw_image);
