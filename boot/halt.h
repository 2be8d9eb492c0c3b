#pragma once

// Says so on the console and spins until the board is reset.
extern "C" [[noreturn]] void halt_system();
