#pragma once
// The cloneable handle of the running application: any thread emits named events through it.
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace zephrik::shell {

// Where a handle's events go: the shell posts each one to its event loop.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Called from any thread; `payload_json` is compact JSON text.
  virtual Result<void> post_event(std::string name, std::string payload_json) = 0;
};

class ShellHandle {
 public:
  explicit ShellHandle(std::shared_ptr<EventSink> sink) : sink_(std::move(sink)) {}

  ShellHandle clone() const { return *this; }

  // Emits `name` with a JSON payload to every page listening to it at that moment.
  Result<void> emit(std::string_view name, std::string payload_json) const;

 private:
  std::shared_ptr<EventSink> sink_;
};

}  // namespace zephrik::shell
