#include "driver/sandbox.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "base/failures.h"
#include "base/limits.h"
#include "core/runtime.h"
#include "driver/driver.h"
#include "driver/modules.h"

namespace tarnel {

namespace {

// One thread with the interpreter's stack, made on first use and kept: a fuzz target calls
// it for every input, and a thread of its own per input would cost more than most runs.
class InterpreterThread {
 public:
  static InterpreterThread& get() {
    static InterpreterThread* t = new InterpreterThread;  // lives until the process ends
    return *t;
  }

  void run(const std::function<void()>& job) {
    std::unique_lock lock(mutex_);
    job_ = &job;
    failure_ = nullptr;
    wake_.notify_all();
    wake_.wait(lock, [&] { return job_ == nullptr; });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  InterpreterThread() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kInterpreterStackBytes);
    pthread_t thread;
    if (pthread_create(&thread, &attr, &InterpreterThread::main, this) != 0)
      throw HostFailure("cannot start the interpreter thread");
    pthread_attr_destroy(&attr);
    pthread_detach(thread);
  }

  static void* main(void* self) {
    auto* t = static_cast<InterpreterThread*>(self);
    std::unique_lock lock(t->mutex_);
    for (;;) {
      t->wake_.wait(lock, [&] { return t->job_ != nullptr; });
      lock.unlock();
      std::exception_ptr failure;
      try {
        (*t->job_)();
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      t->failure_ = failure;
      t->job_ = nullptr;
      t->wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  const std::function<void()>* job_ = nullptr;
  std::exception_ptr failure_;
};

// Raises the console interrupt when a run outlives its time; a thread kept as the one above.
class Watchdog {
 public:
  static Watchdog& get() {
    static Watchdog* w = new Watchdog;  // lives until the process ends
    return *w;
  }

  void arm(std::chrono::milliseconds limit) {
    if (limit == std::chrono::milliseconds::max()) return;
    std::lock_guard lock(mutex_);
    deadline_ = std::chrono::steady_clock::now() + limit;
    wake_.notify_all();
  }
  void disarm() {
    std::lock_guard lock(mutex_);
    deadline_.reset();
    wake_.notify_all();
  }

 private:
  Watchdog() {
    std::thread([this] {
      std::unique_lock lock(mutex_);
      for (;;) {
        wake_.wait(lock, [&] { return deadline_.has_value(); });
        const auto deadline = *deadline_;
        if (wake_.wait_until(lock, deadline, [&] { return deadline_ != deadline; })) continue;
        interrupt_requested.store(true);
        deadline_.reset();
      }
    }).detach();
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// What the runtime's hooks serve while a sandboxed run is under way (on its thread only).
const SandboxLimits* current_limits = nullptr;
std::string* current_output = nullptr;

const ModuleDef* chosen_module(std::string_view name) {
  const std::vector<std::string>& chosen = current_limits->modules;
  if (std::find(chosen.begin(), chosen.end(), name) == chosen.end()) return nullptr;
  return find_module(name);
}

}  // namespace

void on_interpreter_thread(const std::function<void()>& job) { InterpreterThread::get().run(job); }

SandboxRun run_sandboxed(std::string_view fn, std::string bytes, const SandboxLimits& limits) {
  install_runtime();
  SandboxRun result;
  on_interpreter_thread([&] {
    Runtime& r = runtime();
    const Runtime saved = r;
    reset_globals();
    current_limits = &limits;
    current_output = &result.output;
    r.find_module = chosen_module;
    r.write_out = [](std::string_view text) { current_output->append(text); };
    r.flush_out = [] {};
    r.read_line = [](std::string&) { return false; };
    r.exit_process = [] { throw ProgramEnd{}; };
    checks_left = limits.max_checks;
    Watchdog::get().arm(limits.max_time);
    try {
      run_script(make_text(fn), std::move(bytes));
    } catch (const ProgramEnd&) {
      result.ended = true;
    }
    Watchdog::get().disarm();
    interrupt_requested.store(false);
    checks_left = INT64_MAX;
    r = saved;
    current_limits = nullptr;
    current_output = nullptr;
    reset_globals();  // what the script made is freed now, not at the next run
  });
  return result;
}

}  // namespace tarnel
