// Deferred work on the main loop (agents' replies, mission steps, late answers). Every pending
// task is owned here, so a reset or shutdown cancels them all at once.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>

namespace norvex::dev {

class Scheduler {
public:
    using TaskId = guint;

    // `scale` multiplies the simulated delays (after()); exact delays (after_exact()) are kept.
    explicit Scheduler(double scale) : scale_(scale) {}
    ~Scheduler() { cancel_all(); }
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    TaskId after(std::chrono::milliseconds delay, std::function<void()> fn);
    TaskId after_exact(std::chrono::milliseconds delay, std::function<void()> fn);
    void cancel(TaskId id);
    void cancel_all();
    std::size_t pending() const { return tasks_.size(); }

private:
    struct Task {
        Scheduler* owner;
        TaskId id = 0;
        std::function<void()> fn;
    };
    static gboolean fire(gpointer data);
    double scale_;
    std::unordered_map<TaskId, std::unique_ptr<Task>> tasks_;
};

}  // namespace norvex::dev
