#pragma once
// Fatal errors: a failure that start-up cannot work around.
#include <string>
#include <string_view>

namespace zephrik {

// Thrown by fatal_error after the report is written; caught at thread edges and by the run step.
struct FatalPanic {
  std::string message;
};

// Writes the fatal-error report (thread name, source place, message) to standard error and
// unwinds the current thread with FatalPanic.
[[noreturn]] void fatal_error(const std::string& message, std::string_view place, int line);

// The report's text, without writing it.
std::string fatal_report(std::string_view thread, const std::string& message, std::string_view place, int line);

inline constexpr int k_fatal_exit_status = 101;

// The name under which fatal reports of the calling thread are written.
void set_thread_report_name(std::string name);
const std::string& thread_report_name();

}  // namespace zephrik
