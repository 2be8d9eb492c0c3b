#include "boot/state.h"

[[gnu::section(".state_block")]] volatile StateBlock state;
