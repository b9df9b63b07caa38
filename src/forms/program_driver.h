// The program's life: start-up, the title, the printer stream and the
// forms loop with its copy file.
#pragma once

#include "platform/console.h"

// Hooks that a harness sets to watch the forms loop from outside; each is
// null unless set, and the driver calls only those that are set.
struct FormObserver {
    // A line is done: the editor returned it in formState.lastLine and the
    // copy file, when there is one, has it.
    void (*lineDone)();
    // formState.copyFile has just been created, empty.
    void (*copyCreated)();
    // formState.copyFile is about to be closed, holding every line of the form.
    void (*copyClosing)();
};

extern FormObserver formObserver;

// Runs the whole program on the given console device; returns the exit status.
int RunProgram(const ConsoleDevice* device);
// One form; true when the user asked for another.
bool RunForm();
