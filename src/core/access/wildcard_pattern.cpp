/*
 * Compiles a label pattern into a flat list of tokens, with the ranges of every set stored end to
 * end in one shared vector that each set token indexes by its begin and end. Matching walks label
 * and tokens one UTF-8 code point at a time; matches_one decides one non-star token against one
 * code point, and matches handles stars itself by going back to the most recent one. A pattern is
 * only usable once compile has returned it.
 */
#include "core/access/wildcard_pattern.hpp"

namespace zephrik::access {

Result<WildcardPattern> WildcardPattern::compile(std::string_view text) {
  WildcardPattern p;
  p.text_ = std::string(text);
  std::size_t pos = 0;
  char32_t c = 0;
  while (pos < text.size()) {
    // Each step decodes one code point starting at pos; one undecodable byte sequence fails the
    // whole compile.
    if (!next_utf8(text, pos, c)) return Error{"pattern is not valid UTF-8"};
    Token token;
    if (c == U'?') {
      token.kind = Kind::any_one;
    } else if (c == U'*') {
      // A run of stars means the same as one.
      if (!p.tokens_.empty() && p.tokens_.back().kind == Kind::any_run) continue;
      token.kind = Kind::any_run;
    } else if (c == U'[') {
      token.kind = Kind::set;
      // The "!" is only looked for as the raw byte right after "[".
      if (pos < text.size() && text[pos] == '!') token.negated = true, ++pos;
      token.begin = static_cast<std::uint32_t>(p.ranges_.size());
      // `first` makes a "]" in first place a member, so "[]a]" holds "]" and "a" and "[!]]"
      // excludes "]".
      for (bool first = true;; first = false) {
        if (pos >= text.size()) return Error{"unclosed character set in pattern"};
        char32_t low = 0;
        if (!next_utf8(text, pos, low)) return Error{"pattern is not valid UTF-8"};
        if (low == U']' && !first) break;
        char32_t high = low;
        // A "-" only forms a range when a character other than "]" follows it: "[a-]" holds "a"
        // and "-", and in "[-a]" the "-" is read as an ordinary low end.
        if (pos + 1 < text.size() && text[pos] == '-' && text[pos + 1] != ']') {
          ++pos;
          if (!next_utf8(text, pos, high)) return Error{"pattern is not valid UTF-8"};
          if (high < low) return Error{"character range out of order in pattern"};
        }
        // A single character is stored as a range whose two ends are equal.
        p.ranges_.push_back({low, high});
      }
      token.end = static_cast<std::uint32_t>(p.ranges_.size());
    } else {
      token.ch = c;
    }
    p.tokens_.push_back(token);
  }
  return p;
}

// Stars never reach here, since matches consumes them itself; that case answers false.
bool WildcardPattern::matches_one(const Token& token, char32_t c) const {
  switch (token.kind) {
    case Kind::literal:
      return c == token.ch;
    case Kind::any_one:
      return true;
    case Kind::set: {
      bool in = false;
      // The loop stops at the first range holding c; the result is then flipped for a negated set.
      for (auto i = token.begin; i < token.end && !in; ++i) in = ranges_[i].first <= c && c <= ranges_[i].last;
      return in != token.negated;
    }
    case Kind::any_run:
      break;
  }
  return false;
}

bool WildcardPattern::matches(std::string_view label) const {
  // Greedy matching that returns to the last star on a mismatch: linear in the common case and
  // never worse than tokens x characters.
  constexpr auto none = static_cast<std::size_t>(-1);
  const std::size_t n = tokens_.size();
  std::size_t t = 0, s = 0;
  // star_t is the token after the last star, star_s the label offset where that star's swallowed
  // run ends; without a star, any mismatch fails.
  std::size_t star_t = none, star_s = 0;
  for (;;) {
    if (t < n && tokens_[t].kind == Kind::any_run) {
      star_t = ++t;
      star_s = s;
      continue;
    }
    if (s < label.size()) {
      std::size_t next = s;
      char32_t c = 0;
      if (!next_utf8(label, next, c)) return false;
      if (t < n && matches_one(tokens_[t], c)) {
        ++t;
        s = next;
        continue;
      }
    } else if (t == n) {
      // A trailing star has already moved t to n, so an exhausted label matches it.
      return true;
    }
    // Mismatch: let the last star swallow one more character and try again from there.
    if (star_t == none || star_s >= label.size()) return false;
    char32_t skipped = 0;
    // Advancing by a whole code point keeps s on character boundaries.
    if (!next_utf8(label, star_s, skipped)) return false;
    t = star_t;
    s = star_s;
  }
}

}  // namespace zephrik::access
