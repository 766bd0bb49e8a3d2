#include "wait_until.h"

#include <poll.h>

#include <chrono>

bool wait_until(const std::function<bool()>& holds, int patience_ms) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    poll(nullptr, 0, 1);  // a pause between looks, not a guess at how long anything takes
  }
  return true;
}
