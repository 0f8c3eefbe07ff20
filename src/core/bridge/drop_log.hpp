#pragma once
// The lines on standard error that say which page messages the shell dropped. A page can send tens
// of thousands of bad messages a second: each kind of drop writes at most one line a second, the
// first at once and then the count of those dropped since, so the log stays readable.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zephrik::bridge {

enum class Drop : std::uint8_t {
  malformed,  // not a call or an opening the shell can read (the size limit among the reasons)
  wrong_key,  // a call that carried another invoke key
  departed,   // a call from a document that the web view no longer shows
};

class DropLog {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  using Write = std::function<void(std::string_view line)>;

  // The time between two lines of one kind.
  static constexpr Clock::duration k_interval = std::chrono::seconds(1);

  // By default the steady clock, and lines to standard error.
  explicit DropLog(Now now = {}, Write write = {});

  // One message of `kind` was dropped; `detail` says which or why.
  void note(Drop kind, std::string_view detail);
  // Writes the count of every kind whose drops since its last line are due to be said.
  void flush();
  // How long until flush has a line to write; nothing when no drop waits to be counted.
  std::optional<Clock::duration> due_in() const;
  // Writes the count of every kind with drops since its last line, due or not.
  void write_held();

 private:
  struct Kind {
    std::optional<Clock::time_point> last_line;
    std::uint64_t unsaid = 0;  // dropped since the last line
    std::string last_detail;
  };
  void write_count(Drop kind, Kind& k, Clock::time_point now);

  Now now_;
  Write write_;
  std::array<Kind, 3> kinds_{};
};

}  // namespace zephrik::bridge
