// Placeholder until the terminal front-end lands.
#include "platform/terminal.h"

namespace {
// Fails at once instead of waiting for a key, with the reason left in errorNumber.
int NoKey(int* errorNumber) {
    *errorNumber = 162;
    return kDeviceFailed;
}
void Nothing() {}
void NoWait(int) {}
bool Colour() {
    return true;
}
}  // namespace

const ConsoleDevice terminalConsoleDevice = {NoKey, Nothing, Nothing, NoWait, Colour};

// Always fails; error must not be null, and receives a string literal that nobody frees.
bool StartTerminal(const char** error) {
    *error = "no terminal front-end yet";
    return false;
}
void StopTerminal() {}
bool StandardOutputIsTerminal() {
    return false;
}
