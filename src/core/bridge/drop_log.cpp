/*
 * Limits the drop lines of each kind to one a second: note counts each drop and writes at once
 * when that kind has had no line yet or its last line is at least a second old, else holds the
 * count. A held count is written by flush once due, which the bridge times through due_in, or by
 * write_held when the program ends. write_count builds every line and resets the kind's count and
 * time.
 */
#include "core/bridge/drop_log.hpp"

#include <cstdio>
#include <iterator>

namespace zephrik::bridge {

namespace {

struct Wording {
  std::string_view one;   // "a malformed page message"
  std::string_view many;  // "malformed page messages"
};

// In the order of `Drop`.
constexpr Wording k_wording[] = {
    {"a malformed page message", "malformed page messages"},
    {"a call that carried a wrong invoke key", "calls that carried a wrong invoke key"},
    {"a call from a document the web view no longer shows", "calls from documents the web view no longer shows"},
};
// Ties the table to the three Drop values, which also size kinds_.
static_assert(std::size(k_wording) == 3);

void to_stderr(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

}  // namespace

// An empty clock or writer is replaced by the steady clock and standard error.
DropLog::DropLog(Now now, Write write)
    : now_(now ? std::move(now) : Now([] { return Clock::now(); })),
      write_(write ? std::move(write) : Write(to_stderr)) {}

void DropLog::note(Drop kind, std::string_view detail) {
  auto& k = kinds_[static_cast<std::size_t>(kind)];
  const auto now = now_();
  ++k.unsaid;
  // Only the latest detail is kept; a count line names the last of the drops it counts.
  k.last_detail.assign(detail);
  // E.g. drops at 0 s, 0.3 s and 0.8 s: the first writes at once, the other two wait, and a flush
  // at 1 s writes "2 ... since the last line".
  if (k.last_line && now - *k.last_line < k_interval) return;
  write_count(kind, k, now);
}

void DropLog::flush() {
  const auto now = now_();
  for (std::size_t i = 0; i < kinds_.size(); ++i) {
    auto& k = kinds_[i];
    if (k.unsaid > 0 && (!k.last_line || now - *k.last_line >= k_interval)) write_count(static_cast<Drop>(i), k, now);
  }
}

void DropLog::write_held() {
  const auto now = now_();
  for (std::size_t i = 0; i < kinds_.size(); ++i)
    if (kinds_[i].unsaid > 0) write_count(static_cast<Drop>(i), kinds_[i], now);
}

std::optional<DropLog::Clock::duration> DropLog::due_in() const {
  // Asked after every message: with nothing held back, the clock is not read.
  std::optional<Clock::duration> soonest;
  std::optional<Clock::time_point> now;
  for (const auto& k : kinds_) {
    if (k.unsaid == 0) continue;
    if (!now) now = now_();
    // A kind never written yet is due now; an overdue one is clamped to zero.
    auto due = k.last_line ? *k.last_line + k_interval - *now : Clock::duration::zero();
    if (due < Clock::duration::zero()) due = Clock::duration::zero();
    if (!soonest || due < *soonest) soonest = due;
  }
  return soonest;
}

void DropLog::write_count(Drop kind, Kind& k, Clock::time_point now) {
  const auto& words = k_wording[static_cast<std::size_t>(kind)];
  std::string line = "bridge: dropped ";
  // One drop reads "dropped a malformed page message (message too large)"; more read "dropped 2
  // malformed page messages since the last line (the last: ...)".
  if (k.unsaid == 1) {
    line += words.one;
    line += " (";
  } else {
    line += std::to_string(k.unsaid);
    line += ' ';
    line += words.many;
    line += " since the last line (the last: ";
  }
  line += k.last_detail;
  line += ')';
  write_(line);
  k.last_line = now;
  k.unsaid = 0;
}

}  // namespace zephrik::bridge
