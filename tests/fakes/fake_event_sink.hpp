#pragma once
// An event sink that records what reaches it, and can refuse like a loop that has ended. Shared
// by the unit tests, the SDL tests and the benchmarks; safe to post to from any thread.
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/shell/shell_handle.hpp"

namespace zephrik::testing {

class RecordingSink final : public shell::EventSink {
 public:
  using Events = std::vector<std::pair<std::string, std::string>>;

  Result<void> post_event(std::string name, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    if (refuse) return Error{"the event loop is gone"};
    events_.emplace_back(std::move(name), std::move(payload_json));
    return {};
  }

  Events events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // How many events it holds, without copying them.
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

  // Forgets the events so far.
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

  bool refuse = false;

 private:
  std::mutex mutex_;
  Events events_;
};

}  // namespace zephrik::testing
