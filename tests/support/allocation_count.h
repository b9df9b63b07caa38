// Counting heap allocations: linking this replaces the global operator new
// of the binary with one that counts while counting is on.
#pragma once

// Starts counting from zero.
void StartCountingAllocations();
// Stops counting; returns how many allocations were made since the start.
long StopCountingAllocations();
