#pragma once
// Named threads with an optional stack size.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace zephrik {

// Starts threads; the operating system may refuse. Tests put a failing one in its place.
class ThreadFacility {
 public:
  virtual ~ThreadFacility() = default;
  // Starts `job` on a detached thread named `name`; `stack_size` empty means the default (2 MiB).
  virtual Result<void> spawn_detached(std::string name, std::function<void()> job,
                                      std::optional<std::size_t> stack_size = std::nullopt) = 0;
  // Runs `job` on a new thread and waits for it. The result is false when the job ended by a
  // fatal error (FatalPanic), true when it returned.
  virtual Result<bool> run_and_join(std::string name, std::function<void()> job, std::size_t stack_size) = 0;
};

// The real facility on POSIX threads.
ThreadFacility& system_threads();

// The diagnostic form of an operating-system error number.
std::string os_error_text(int code);

}  // namespace zephrik
