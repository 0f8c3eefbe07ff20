#include "core/fatal.hpp"

#include <pthread.h>

#include <cstdio>

namespace zephrik {

std::string fatal_report(std::string_view thread, const std::string& message, std::string_view place, int line) {
  return "thread '" + std::string(thread) + "' panicked at " + std::string(place) + ":" + std::to_string(line) +
         ":\n" + message + "\n";
}

namespace {
thread_local std::string t_report_name;
}

void set_thread_report_name(std::string name) { t_report_name = std::move(name); }

const std::string& thread_report_name() {
  if (t_report_name.empty()) {
    char name[64] = "<unnamed>";
    pthread_getname_np(pthread_self(), name, sizeof name);
    t_report_name = name;
  }
  return t_report_name;
}

void fatal_error(const std::string& message, std::string_view place, int line) {
  std::string report = fatal_report(thread_report_name(), message, place, line);
  std::fputs(report.c_str(), stderr);
  std::fflush(stderr);
  throw FatalPanic{message};
}

}  // namespace zephrik
