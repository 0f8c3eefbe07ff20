#pragma once
// The placeholders of the shell's scripts and of the page's bridge object script: @NAME@, a name of
// capitals, digits and underscores between two at signs. They are filled strictly: each value to
// fill must have its placeholder in the script, and nothing may be left but what a later fill
// takes. The build-time tools and the run share this header, and so the one reading of it.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace zephrik::shell {

// A placeholder in a text: where its first at sign stands, and its name.
struct Placeholder {
  std::size_t at = 0;
  std::string_view name;
  std::size_t end() const { return at + name.size() + 2; }
};

// The first placeholder of `text` at or after `from`.
inline std::optional<Placeholder> find_placeholder(std::string_view text, std::size_t from = 0) {
  auto in_name = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
  for (auto at = text.find('@', from); at != std::string_view::npos; at = text.find('@', at + 1)) {
    auto end = at + 1;
    while (end < text.size() && in_name(text[end])) ++end;
    if (end > at + 1 && end < text.size() && text[end] == '@')
      return Placeholder{at, text.substr(at + 1, end - at - 1)};
  }
  return std::nullopt;
}

// A value to fill in for @name@.
struct Fill {
  std::string_view name;
  std::string value;
};

// `script` with every placeholder that `fills` names replaced by its value, and those that `kept`
// names left for a later fill. An error, naming `what` and the placeholder, when a name of `fills`
// or `kept` is not in the script, or when any other placeholder is left once it is filled.
inline Result<std::string> fill_placeholders(std::string_view what, std::string_view script,
                                             std::span<const Fill> fills, std::span<const std::string_view> kept = {}) {
  auto naming = [what](std::string_view how, std::string_view name, std::string_view after) {
    return Error{std::string(what) + std::string(how) + "@" + std::string(name) + "@" + std::string(after)};
  };
  std::string out;
  std::vector<std::string_view> seen;
  std::size_t from = 0;
  for (auto p = find_placeholder(script); p; p = find_placeholder(script, p->end())) {
    auto fill = std::find_if(fills.begin(), fills.end(), [&p](const Fill& f) { return f.name == p->name; });
    if (fill == fills.end()) continue;
    out.append(script.substr(from, p->at - from)).append(fill->value);
    from = p->end();
    seen.push_back(fill->name);
  }
  out.append(script.substr(from));
  for (auto p = find_placeholder(out); p; p = find_placeholder(out, p->end())) {
    if (std::find(kept.begin(), kept.end(), p->name) == kept.end()) return naming(" leaves ", p->name, " unfilled");
    seen.push_back(p->name);
  }
  std::vector<std::string_view> wanted(kept.begin(), kept.end());
  for (const auto& fill : fills) wanted.push_back(fill.name);
  for (auto name : wanted)
    if (std::find(seen.begin(), seen.end(), name) == seen.end()) return naming(" holds no ", name, " to fill in");
  return out;
}

}  // namespace zephrik::shell
