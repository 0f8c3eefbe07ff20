#pragma once
// An event sink that records what reaches it, and can refuse like a loop that has ended.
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

  bool refuse = false;

 private:
  std::mutex mutex_;
  Events events_;
};

}  // namespace zephrik::testing
