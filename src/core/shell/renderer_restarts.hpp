#pragma once
// What a web view does when its renderer process ends after the first page has loaded (the
// kernel's out-of-memory killer, a crash): it loads the page again by itself, since the page keeps
// its server and sign-in in local storage and comes back as it was. A renderer that keeps ending
// must not spin the program: past a few reloads within a minute the window stays blank, and one
// line on standard error says so.
#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace zephrik::shell {

class RendererRestarts {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::size_t k_reloads = 3;
  static constexpr Clock::duration k_within = std::chrono::minutes(1);

  // The renderer ended at `now`: true when the page is to be loaded again, false once `k_reloads`
  // reloads have been made within the `k_within` before it (and from then on).
  bool reload_after_end(Clock::time_point now);

  // The line for standard error when the window of web view `label` is left blank; `how` says how
  // the renderer ended ("crashed (code 11)").
  static std::string given_up_line(std::string_view label, std::string_view how);

 private:
  std::deque<Clock::time_point> reloads_;  // the reloads within the last `k_within`
  bool given_up_ = false;
};

}  // namespace zephrik::shell
