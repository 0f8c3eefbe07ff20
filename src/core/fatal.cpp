/*
 * Builds the text of fatal reports and start-up failures, and gives two ways out. fatal_error
 * writes the report and throws FatalPanic so the thread unwinds, while fatal_exit writes its text
 * and ends the process without unwinding. Thread names in reports come from a per-thread cache.
 */
#include "core/fatal.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace zephrik {

namespace {
thread_local std::string t_report_name;
}

void set_thread_report_name(std::string name) { t_report_name = std::move(name); }

const std::string& thread_report_name() {
  // The cache is filled lazily from the thread's own name. A thread whose name reads back empty
  // leaves the cache empty, so the lookup repeats on each call.
  if (t_report_name.empty()) {
    char name[64] = "<unnamed>";
    pthread_getname_np(pthread_self(), name, sizeof name);
    t_report_name = name;
  }
  return t_report_name;
}

std::string fatal_report(const std::string& message, SourcePlace place) {
  return "thread '" + thread_report_name() + "' panicked at " + std::string(place.file) + ":" +
         std::to_string(place.line) + ":\n" + message + "\n";
}

std::string run_failure(std::string_view product_name, std::string_view text) {
  return "error while running " + std::string(product_name) + ": " + std::string(text);
}

std::string setup_failure(std::string_view text) { return "Failed to setup app: " + std::string(text); }

void fatal_error(const std::string& message, SourcePlace place) {
  std::string report = fatal_report(message, place);
  std::fputs(report.c_str(), stderr);
  // The report is flushed before the throw, so it is out even if the FatalPanic is never caught.
  std::fflush(stderr);
  throw FatalPanic{message};
}

void fatal_exit(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(nullptr);
  // _Exit runs no atexit handlers or static destructors, which is why every stream is flushed just
  // before.
  std::_Exit(k_fatal_exit_status);
}

}  // namespace zephrik
