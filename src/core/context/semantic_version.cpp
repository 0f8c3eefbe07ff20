/*
 * Parses version text into a SemanticVersion and writes it back out. parse first cuts the build
 * part at the first '+', then the pre-release part at the first '-' of what is left, then splits
 * the core at its first two dots. Each core number goes through parse_number and each suffix
 * through split_identifiers, and the first error found is returned at once. to_string joins the
 * fields with the same separators, so valid text survives a parse and write unchanged.
 */
#include "core/context/semantic_version.hpp"

#include <charconv>

namespace zephrik {

namespace {

// One core number must be non-empty, with no leading zero unless it is exactly "0", and digits
// only. from_chars rejects a sign and reports a value beyond uint64 as an error code, so "07",
// "+1" and an overflowing number all fail, while "0" gives 0.
Result<std::uint64_t> parse_number(std::string_view part, std::string_view what) {
  if (part.empty()) return Error{"empty string, expected a " + std::string(what) + " number"};
  if (part.size() > 1 && part.front() == '0')
    return Error{"invalid leading zero in " + std::string(what) + " version number"};
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc{} || end != part.data() + part.size())
    return Error{"unexpected character in " + std::string(what) + " version number"};
  return value;
}

// The dot-separated identifiers of a pre-release or build part: each non-empty, of
// [0-9A-Za-z-] only; numeric pre-release identifiers without leading zeros.
Result<std::vector<std::string>> split_identifiers(std::string_view text, std::string_view what, bool pre_release) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    auto dot = text.find('.', start);
    // With no dot left, substr to npos takes the rest of the text. A doubled or trailing dot
    // ("a..b", "a.") yields an empty id and fails on the next line.
    auto id = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return Error{"empty identifier segment in " + std::string(what)};
    bool numeric = true;
    for (char c : id) {
      bool digit = c >= '0' && c <= '9';
      if (!digit && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-')
        return Error{"unexpected character in " + std::string(what)};
      numeric = numeric && digit;
    }
    // Only pre-release numeric ids are checked for a leading zero: "-01" fails, but "-0a" passes
    // because it is not all digits. "+007" passes because build ids are not checked.
    if (pre_release && numeric && id.size() > 1 && id.front() == '0')
      return Error{"invalid leading zero in " + std::string(what)};
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

}  // namespace

Result<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  SemanticVersion v;
  std::string_view core = text;
  std::string_view build, pre;
  // '+' is split off first, so a dash inside the build part ("1.0.0+a-b") stays build metadata and
  // does not start a pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    if (build.empty()) return Error{"empty identifier segment in build metadata"};
  }
  // This takes the first dash, so "1.0.0-rc-1" gives the pre-release "rc-1", which is one
  // identifier because '-' is allowed in ids.
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    if (pre.empty()) return Error{"empty identifier segment in pre-release identifier"};
  }
  auto d1 = core.find('.');
  if (d1 == std::string_view::npos) return Error{"unexpected end of input while parsing minor version number"};
  auto d2 = core.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return Error{"unexpected end of input while parsing patch version number"};
  auto major = parse_number(core.substr(0, d1), "major");
  if (!major) return major.error();
  auto minor = parse_number(core.substr(d1 + 1, d2 - d1 - 1), "minor");
  if (!minor) return minor.error();
  auto patch = parse_number(core.substr(d2 + 1), "patch");
  if (!patch) return patch.error();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  // When a dash was present, an empty pre was already rejected above, so empty here means there
  // was no pre-release part.
  if (!pre.empty()) {
    auto ids = split_identifiers(pre, "pre-release identifier", true);
    if (!ids) return ids.error();
    v.pre_release = std::move(*ids);
  }
  if (!build.empty()) {
    auto ids = split_identifiers(build, "build metadata", false);
    if (!ids) return ids.error();
    v.build_metadata = std::move(*ids);
  }
  return v;
}

std::string SemanticVersion::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  // Adds nothing for an empty list; otherwise it adds the lead character, then the ids joined by
  // dots.
  auto join = [&](char lead, const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    s += lead;
    for (std::size_t i = 0; i < ids.size(); ++i) s += (i ? "." : "") + ids[i];
  };
  join('-', pre_release);
  join('+', build_metadata);
  return s;
}

}  // namespace zephrik
