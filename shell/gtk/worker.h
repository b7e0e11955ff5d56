#pragma once
// Runs slow service work (key derivation, file I/O, downloads) off the main thread. The reply is
// safe to call from the worker: the bridge glue carries it back to the main loop.
#include <glib.h>

#include <functional>
#include <memory>
#include <thread>

#include "../core/bridge.h"

namespace norvex {

// Runs `fn` on the main loop (from any thread).
inline void post_to_main_loop(std::function<void()> fn) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      std::make_unique<std::function<void()>>(std::move(fn)).release(),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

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
