// penwick --list: what could be printed on, as this program would reach
// it: the printer devices and whether this user may open them, the CUPS
// queues and their state, and the profiles of the settings files with the
// printer each names.
#pragma once

#include <cstdio>

// Writes the listing to out. deviceFolder is where the printer devices are
// looked for ("/dev": lp0, lp1 ... and usb/lp0 ...). Returns 0, or 1 when
// out would not take it (said on standard error).
int ListPrinters(FILE* out, const char* deviceFolder);
