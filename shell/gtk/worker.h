#pragma once
// Runs slow service work (key derivation, file I/O, downloads) on a small bounded pool of worker
// threads. The answer, and the last reference to the caller's reply (which may hold a WebKit
// script reply), always go back through the main loop: WebKit objects are never released off it.
#include <glib.h>

#include <functional>
#include <memory>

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

namespace detail {

struct WorkerJob {
  std::function<BridgeResult()> work;
  Reply reply;
};

// Enough for a download, a key derivation and a few file operations at once; more calls queue.
inline constexpr int kWorkerThreads = 6;

inline void run_worker_job(gpointer data, gpointer) {
  std::unique_ptr<WorkerJob> job(static_cast<WorkerJob*>(data));
  BridgeResult result;
  try {
    result = job->work();
  } catch (const std::exception& e) {
    result = BridgeResult::failure(e.what());
  }
  job->work = nullptr;  // what the work captured is released here, before the answer leaves
  post_to_main_loop([reply = std::move(job->reply), result = std::move(result)] { reply(result); });
}

inline GThreadPool* worker_pool() {
  static GThreadPool* pool = g_thread_pool_new(run_worker_job, nullptr, kWorkerThreads, FALSE, nullptr);
  return pool;
}

}  // namespace detail

inline void run_off_main_thread(std::function<BridgeResult()> work, Reply reply) {
  auto job = std::make_unique<detail::WorkerJob>(detail::WorkerJob{std::move(work), std::move(reply)});
  GError* raw = nullptr;
  // Even when no new thread could be started the job stays queued for a busy one: the pool owns
  // it from here either way.
  if (!g_thread_pool_push(detail::worker_pool(), job.release(), &raw)) {
    g_warning("worker pool: %s", raw ? raw->message : "no new thread");
    g_clear_error(&raw);
  }
}

}  // namespace norvex
