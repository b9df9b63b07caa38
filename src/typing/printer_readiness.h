// The printer readiness check at the start of every form.
#pragma once

#include <cstdint>

// True when the port reports not busy, selected and no I/O error.
bool PrinterIsReady(uint8_t port);
// Returns once the printer is ready; Esc at its prompt ends the program.
void WaitForPrinter();
