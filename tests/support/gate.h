// Holds a worker thread inside a stage (a scripted child, for instance) until the test lets it
// go on, so that the test can act while the run is under way.
#pragma once

#include <condition_variable>
#include <mutex>

namespace testing_support {

class Gate {
 public:
  // Called on the worker: notes that it has arrived and waits for `open`.
  void wait_open() {
    std::unique_lock lock(mutex_);
    entered_ = true;
    arrived_.notify_all();
    opened_.wait(lock, [this] { return open_; });
  }
  bool entered() {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  void wait_entered() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return entered_; });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_, arrived_;
  bool entered_ = false;
  bool open_ = false;
};

}  // namespace testing_support
