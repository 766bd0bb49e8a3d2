// Waits on a state, never for a set time.
#pragma once

#include <functional>

// Waits until holds() is true, looking again at short intervals; false if it
// is still not after patience_ms, which only stops a broken test from hanging.
bool wait_until(const std::function<bool()>& holds, int patience_ms = 20000);
