/*
 * Counts renderer reloads within a sliding minute and stops reloading for good once the limit is
 * reached.
 */
#include "core/shell/renderer_restarts.hpp"

namespace zephrik::shell {

bool RendererRestarts::reload_after_end(Clock::time_point now) {
  if (given_up_) return false;
  while (!reloads_.empty() && now - reloads_.front() >= k_within) reloads_.pop_front();
  if (reloads_.size() >= k_reloads) {
    given_up_ = true;
    return false;
  }
  reloads_.push_back(now);
  return true;
}

std::string RendererRestarts::given_up_line(std::string_view label, std::string_view how) {
  return "shell: the renderer of web view \"" + std::string(label) + "\" " + std::string(how) + " after " +
         std::to_string(k_reloads) +
         " reloads within a minute; its window stays blank until the program is started again";
}

}  // namespace zephrik::shell
