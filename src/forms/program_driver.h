// The program's life: start-up, the title, the printer stream and the
// forms loop with its copy file.
#pragma once

#include "platform/console.h"

// Runs the whole program on the given console device; returns the exit status.
int RunProgram(const ConsoleDevice* device);
// One form; true when the user asked for another.
bool RunForm();
