/*
 * Runs each job on a POSIX thread named after the caller's text, with a stack size the caller
 * picks or a default of 2u << 20 = 2,097,152 bytes. A Start record carries the name, the job and a
 * panicked flag from the caller to the thread's entry function. spawn_detached puts Start on the
 * heap and hands it to detached_main, which frees it when the job ends. run_and_join keeps Start
 * on its own stack, which lasts because it waits in pthread_join, and reads panicked afterwards.
 */
#include "core/thread.hpp"

#include <pthread.h>

#include <cstring>
#include <memory>

#include "core/fatal.hpp"

namespace zephrik {

namespace {

struct Start {
  std::string name;
  std::function<void()> job;
  bool panicked = false;
};

void* thread_main(void* arg) {
  auto* start = static_cast<Start*>(arg);
  // Linux limits thread names to 16 bytes including the terminator, so only the first 15
  // characters are set here; the report name keeps the whole name.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  set_thread_report_name(start->name);
  try {
    start->job();
  } catch (const FatalPanic&) {
    start->panicked = true;
  }
  return nullptr;
}

void* detached_main(void* arg) {
  // The unique_ptr owns the heap Start, so it is freed when the job returns or after a caught
  // FatalPanic.
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  thread_main(start.get());
  return nullptr;
}

// The facility's own default, rather than the system's (which follows the stack limit of the shell).
constexpr std::size_t k_default_stack_size = 2u << 20;

Result<pthread_t> start_thread(Start* start, std::optional<std::size_t> stack_size, void* (*entry)(void*)) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // On a rejected size the attribute object is destroyed before returning, so no path leaves it
  // initialised.
  if (int rc = pthread_attr_setstacksize(&attr, stack_size.value_or(k_default_stack_size)); rc != 0) {
    pthread_attr_destroy(&attr);
    return Error{os_error_text(rc)};
  }
  pthread_t thread{};
  int rc = pthread_create(&thread, &attr, entry, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) return Error{os_error_text(rc)};
  return thread;
}

class PosixThreads final : public ThreadFacility {
 public:
  Result<void> spawn_detached(std::string name, std::function<void()> job,
                              std::optional<std::size_t> stack_size) override {
    auto* start = new Start{std::move(name), std::move(job)};
    auto thread = start_thread(start, stack_size, detached_main);
    if (!thread) {
      // Start passes to the thread only when creation succeeds; otherwise nobody else holds it and
      // it is freed here.
      delete start;
      return thread.error();
    }
    pthread_detach(*thread);
    return {};
  }

  Result<bool> run_and_join(std::string name, std::function<void()> job, std::size_t stack_size) override {
    Start start{std::move(name), std::move(job)};
    auto thread = start_thread(&start, stack_size, thread_main);
    if (!thread) return thread.error();
    pthread_join(*thread, nullptr);
    return !start.panicked;
  }
};

}  // namespace

ThreadFacility& system_threads() {
  static PosixThreads threads;
  return threads;
}

std::string os_error_text(int code) {
  char buf[256] = {};
  // The GNU strerror_r returns a pointer that may or may not be buf; text is used either way,
  // giving "<text> (os error 22)" for code 22.
  const char* text = strerror_r(code, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

}  // namespace zephrik
