// Writing to a pipe whose reader went away without dying of SIGPIPE.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <ctime>

namespace tarnel {

// While alive, a write to a pipe or FIFO whose reader went away fails with EPIPE instead of
// raising SIGPIPE, which would end the process without a report. The signal is raised in the
// writing thread, so blocking it there and taking it back before unblocking is enough: no
// other thread's mask changes.
class NoBrokenPipeSignal {
 public:
  NoBrokenPipeSignal() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~NoBrokenPipeSignal() {
    const timespec now{};
    while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  NoBrokenPipeSignal(const NoBrokenPipeSignal&) = delete;
  NoBrokenPipeSignal& operator=(const NoBrokenPipeSignal&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
};

}  // namespace tarnel
