#include "core/fatal.hpp"

#include <pthread.h>

#include <cstdio>

namespace zephrik {

std::string fatal_report(std::string_view thread, const std::string& message, std::string_view place, int line) {
  return "thread '" + std::string(thread) + "' panicked at " + std::string(place) + ":" + std::to_string(line) +
         ":\n" + message + "\n";
}

void fatal_error(const std::string& message, std::string_view place, int line) {
  char name[64] = "<unnamed>";
  pthread_getname_np(pthread_self(), name, sizeof name);
  std::string report = fatal_report(name, message, place, line);
  std::fputs(report.c_str(), stderr);
  std::fflush(stderr);
  throw FatalPanic{message};
}

}  // namespace zephrik
