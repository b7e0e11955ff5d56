/*
 * Runs callbacks later on the GLib main loop, each as a one-shot timeout source whose id keys the
 * map that owns its task. after() scales the delay by the constructor's factor and passes it to
 * after_exact(), which registers the source and stores the task; fire() takes the task out of the
 * map before running it.
 */
#include "sim/scheduler.hpp"

#include <cmath>
#include <cstdio>
#include <exception>

namespace norvex::dev {

Scheduler::TaskId Scheduler::after(std::chrono::milliseconds delay, std::function<void()> fn) {
    // Example: 1500 ms with scale 0.1 rounds to 150 ms.
    const auto scaled = static_cast<long long>(std::llround(static_cast<double>(delay.count()) * scale_));
    return after_exact(std::chrono::milliseconds(scaled), std::move(fn));
}

Scheduler::TaskId Scheduler::after_exact(std::chrono::milliseconds delay, std::function<void()> fn) {
    auto task = std::make_unique<Task>();
    task->owner = this;
    task->fn = std::move(fn);
    Task* raw = task.get();
    // Negative delays run on the next loop iteration instead of wrapping to a huge unsigned value.
    const auto ms = delay.count() < 0 ? 0u : static_cast<guint>(delay.count());
    raw->id = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &Scheduler::fire, raw, nullptr);
    tasks_[raw->id] = std::move(task);
    return raw->id;
}

gboolean Scheduler::fire(gpointer data) {
    auto* task = static_cast<Task*>(data);
    Scheduler* owner = task->owner;
    // Detach before running: the task may cancel everything (a reset) or schedule more work.
    std::function<void()> fn = std::move(task->fn);
    // Erasing destroys the Task, which is why owner and fn are taken out first; the callback then
    // runs from the local copy.
    owner->tasks_.erase(task->id);
    try {
        fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "norvex-devserver: scheduled task failed: %s\n", e.what());
    }
    return G_SOURCE_REMOVE;
}

void Scheduler::cancel(TaskId id) {
    // Ids that already fired are gone from the map, so their finished source is never removed
    // twice.
    if (auto it = tasks_.find(id); it != tasks_.end()) {
        g_source_remove(id);
        tasks_.erase(it);
    }
}

void Scheduler::cancel_all() {
    for (auto& [id, task] : tasks_) g_source_remove(id);
    tasks_.clear();
}

}  // namespace norvex::dev
