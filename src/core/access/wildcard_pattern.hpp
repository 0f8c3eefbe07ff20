#pragma once
// Window and web-view label patterns: "?" one character, "*" any run of characters, "[...]" one
// character out of a set. Matched against the whole label, case-sensitively; "/" and a leading "."
// are ordinary characters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/utf8.hpp"

namespace zephrik::access {

class WildcardPattern {
 public:
  // Compiles `text`. Set syntax: "[abc]", ranges "[a-z]", negation "[!a-z]"; a "]" right after
  // "[" or "[!" and a "-" at either end of the set are literal. An unclosed "[" is an error, as
  // is text that is not UTF-8.
  static Result<WildcardPattern> compile(std::string_view text);

  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  struct Range {
    char32_t first;
    char32_t last;
  };
  enum class Kind : std::uint8_t { literal, any_one, any_run, set };
  struct Token {
    Kind kind = Kind::literal;
    char32_t ch = 0;          // literal
    bool negated = false;     // set
    std::uint32_t begin = 0;  // set: its ranges are ranges_[begin, end)
    std::uint32_t end = 0;
  };

  bool matches_one(const Token& token, char32_t c) const;

  std::string text_;
  std::vector<Token> tokens_;
  std::vector<Range> ranges_;
};

}  // namespace zephrik::access
