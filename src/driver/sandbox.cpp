#include "driver/sandbox.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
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
// It looks at the deadline a few times a second, so that arming and disarming, once per run,
// cost no system call.
class Watchdog {
 public:
  static Watchdog& get() {
    static Watchdog* w = new Watchdog;  // lives until the process ends
    return *w;
  }

  void arm(std::chrono::milliseconds limit) {
    if (limit == std::chrono::milliseconds::max()) return;
    deadline_.store(now() + limit.count());
  }
  void disarm() { deadline_.store(kNone); }

 private:
  static constexpr int64_t kNone = INT64_MAX;
  static int64_t now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }

  Watchdog() {
    std::thread([this] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int64_t deadline = deadline_.load();
        if (now() >= deadline && deadline_.compare_exchange_strong(deadline, kNone))
          interrupt_requested.store(true);
      }
    }).detach();
  }

  std::atomic<int64_t> deadline_{kNone};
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

namespace {

// The runtime as the sandbox sets it for one run, and as it was before, put back however the
// run ends.
class SandboxScope {
 public:
  SandboxScope(const SandboxLimits& limits, std::string& output) : saved_(runtime()) {
    Runtime& r = runtime();
    reset_globals();
    current_limits = &limits;
    current_output = &output;
    r.find_module = chosen_module;
    r.write_out = [](std::string_view text) { current_output->append(text); };
    r.flush_out = [] {};
    r.read_line = [](std::string&) { return false; };
    r.exit_process = [] { throw ProgramEnd{}; };
    checks_left = limits.max_checks;
    Watchdog::get().arm(limits.max_time);
  }
  ~SandboxScope() {
    Watchdog::get().disarm();
    interrupt_requested.store(false);
    checks_left = INT64_MAX;
    runtime() = saved_;
    current_limits = nullptr;
    current_output = nullptr;
    reset_globals();  // what the run made is freed now, not at the next one
  }
  SandboxScope(const SandboxScope&) = delete;
  SandboxScope& operator=(const SandboxScope&) = delete;

 private:
  const Runtime saved_;
};

}  // namespace

SandboxRun sandboxed(const SandboxLimits& limits, const std::function<void()>& job) {
  install_runtime();
  SandboxRun result;
  on_interpreter_thread([&] {
    SandboxScope scope(limits, result.output);
    try {
      job();
    } catch (const ProgramEnd&) {
      result.ended = true;
    }
  });
  return result;
}

SandboxRun run_sandboxed(std::string_view fn, std::string bytes, const SandboxLimits& limits) {
  return sandboxed(limits, [&] { run_script(make_text(fn), std::move(bytes)); });
}

}  // namespace tarnel
