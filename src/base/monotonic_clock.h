// Time for bounds on real waits (connects, the terminal's waits).
#pragma once

// Milliseconds on a clock that never goes back.
long long MonotonicMs();
