#pragma once
// Fatal errors: a failure that start-up cannot work around.
#include <string>
#include <string_view>

namespace zephrik {

// Thrown by fatal_error after the report is written; caught at thread edges and by the run step.
struct FatalPanic {
  std::string message;
};

// The source place that a fatal report names.
struct SourcePlace {
  std::string_view file;
  int line = 0;
};

// The places of the start-up failures: building the application context, and running the application.
inline constexpr SourcePlace k_context_place{"src/lib", 110};
inline constexpr SourcePlace k_run_place{"src/lib", 111};

inline constexpr int k_fatal_exit_status = 101;

// The fatal-error report of the calling thread (its name, the source place, the message).
std::string fatal_report(const std::string& message, SourcePlace place);

// The messages of the start-up failures that a report carries.
std::string run_failure(std::string_view product_name, std::string_view text);  // the application's run
std::string setup_failure(std::string_view text);                               // making windows, setup step

// Writes the calling thread's report to standard error and unwinds the thread with FatalPanic.
[[noreturn]] void fatal_error(const std::string& message, SourcePlace place);

// Every start-up failure ends here: writes `text` (a report or line not yet written; empty when it
// is out already) to standard error, flushes every stream and ends the process at once with
// k_fatal_exit_status.
[[noreturn]] void fatal_exit(std::string_view text);

// The name under which fatal reports of the calling thread are written.
void set_thread_report_name(std::string name);
const std::string& thread_report_name();

}  // namespace zephrik
