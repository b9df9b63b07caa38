// Placeholder until the readiness check lands.
#include "typing/printer_readiness.h"

#include "forms/form_state.h"
#include "platform/printer.h"

bool PrinterIsReady(uint8_t port) {
    return QueryPrinterStatus(port) != 0;
}
void WaitForPrinter() {
    formState.quitRequested = false;
}
