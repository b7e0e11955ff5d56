#pragma once
// Runs slow service work (key derivation, file I/O, downloads) off the main thread. The reply is
// safe to call from the worker: the bridge glue carries it back to the main loop.
#include <functional>
#include <thread>

#include "../core/bridge.h"

namespace norvex {

inline void run_off_main_thread(std::function<BridgeResult()> work, Reply reply) {
  std::thread([work = std::move(work), reply = std::move(reply)] {
    BridgeResult result;
    try {
      result = work();
    } catch (const std::exception& e) {
      result = BridgeResult::failure(e.what());
    }
    reply(std::move(result));
  }).detach();
}

}  // namespace norvex
