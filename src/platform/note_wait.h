// Waiting for a descriptor or a note: every blocking printer and file wait
// goes through here, so Ctrl-Break and the termination signals end it at
// once instead of after the device gives in.
#pragma once

// How a wait ended.
enum class DescriptorWait {
    kReady,     // the descriptor has one of the events, an error or a hang-up
    kTimedOut,  // the time ran out first
    kNoted,     // a Ctrl-Break or termination signal was noted: the caller
                // acts on it with ActOnConsoleNotes()
};

// Waits until fd has one of the poll events, a note arrives, or timeoutMs
// passes on the monotonic clock (-1: no limit). The screen is shown once
// the wait finds that it would block, not before: a descriptor that is
// ready at once draws nothing. A negative fd waits for a note or the time
// alone. A note already taken returns at once; signals
// that note nothing (a window size change) do not end the wait early. Keys
// typed meanwhile are queued by the console (watchKeys), so a Ctrl-Break
// among them is a note too. A poll that fails reads as ready, so the
// caller's next operation reports it.
DescriptorWait WaitForDescriptor(int fd, short events, int timeoutMs);
