/*
 * Tests the JSON writers used for pad lists: float formatting, string escaping with repair of
 * bytes that are not UTF-8, and the fixed key order of each pad record. float_text and string_text
 * wrap the appending writers so each value gets a fresh string. Results are compared as exact
 * text, and the repaired strings are also checked with nlohmann::json::accept, so the output must
 * stay valid JSON.
 */
#include "core/gamepad/pad_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <regex>

namespace zephrik::gamepad {
namespace {

// write_json_float appends to out, so a fresh string isolates the text of one value.
std::string float_text(float value) {
  std::string out;
  write_json_float(value, out);
  return out;
}

std::string string_text(std::string_view text) {
  std::string out;
  write_json_string(text, out);
  return out;
}

// Magnitudes from 1e-6 up to below 1e13 are written in fixed notation with at least one fractional
// digit (1.0, 16777216.0). Smaller or larger ones use a mantissa, e, and a signed exponent with no
// leading zero (1e-7, 1e+13). Digits are just enough to read back exactly, so 1/3 gives
// 0.33333334. Zero keeps its sign, and NaN or infinity become null because JSON has no token for
// them.
TEST(PadJsonFloat, WritesTheFixedNotation) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.1f, "0.1"},
      {1.0f / 3.0f, "0.33333334"},
      {1e-7f, "1e-7"},
      {1.5e-7f, "1.5e-7"},
      {1e13f, "1e+13"},
      {FLT_MAX, "3.4028235e+38"},
      {-FLT_MAX, "-3.4028235e+38"},
      {0.000001f, "0.000001"},
      {0.0000015f, "0.0000015"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {1.0f, "1.0"},
      {-1.0f, "-1.0"},
      {0.5f, "0.5"},
      {-0.75f, "-0.75"},
      {123456.7f, "123456.7"},
      {16777216.0f, "16777216.0"},
      {1e12f, "1000000000000.0"},  // the top of the fixed range
      {9.999999e12f, "9999999000000.0"},
      {FLT_MIN, "1.1754944e-38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::nanf(""), "null"},
      {-std::nanf(""), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(float_text(c.value), c.text) << "value " << c.value;
}

// Every finite text reads back as the same 32-bit value, in the notation its magnitude calls for.
TEST(PadJsonFloat, RoundTripsThroughText) {
  // fixed demands digits on both sides of the point. exponent forbids a trailing zero in the
  // mantissa, a leading zero digit, and a zero-led exponent, so 1e-7 matches but 1.0e-07 does not.
  const std::regex fixed(R"(-?[0-9]+\.[0-9]+)");
  const std::regex exponent(R"(-?[1-9](\.[0-9]*[1-9])?e[-+][1-9][0-9]?)");
  // The fixed seed 7 gives the same 20000 bit patterns on every run, so a failure reproduces.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t bits = random();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    // Non-finite values are written as null and zero is covered by the table, so both are skipped
    // here.
    if (!std::isfinite(value) || value == 0.0f) continue;
    const std::string text = float_text(value);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    const float magnitude = std::fabs(value);
    // These bounds match the table: 1e-6 is the smallest fixed value and 1e13 the first one in
    // exponent form.
    const bool wants_fixed = magnitude >= 1e-6f && magnitude < 1e13f;
    EXPECT_TRUE(std::regex_match(text, wants_fixed ? fixed : exponent)) << text;
  }
}

TEST(PadJsonString, EscapesAsJsonRequires) {
  struct Case {
    std::string text;
    const char* json;
  };
  const Case cases[] = {
      {"Xbox Controller", R"("Xbox Controller")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"a/b", R"("a/b")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x0b", R"("\u000b")"},
      {"\x7f", "\"\x7f\""},
      {"Manette \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE", "\"Manette \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE\""},
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(string_text(c.text), c.json);
}

// Each byte that cannot start or continue a valid sequence becomes one copy of `replacement`. A
// sequence cut short counts as one, so E2 82 before z gives a single copy. Overlong, surrogate and
// out-of-range sequences give one copy per byte, which is two, three and four copies here.
TEST(PadJsonString, ReplacesBytesThatAreNotUtf8) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"a\xFFz", "\"a" + replacement + "z\""},
      {"\xC3", "\"" + replacement + "\""},                                          // cut short
      {"a\xE2\x82z", "\"a" + replacement + "z\""},                                  // cut short: one character
      {"\xF0\x9F\x98\xF0\x9F\x8E\xAE", "\"" + replacement + "\xF0\x9F\x8E\xAE\""},  // then a whole one
      {"\xC0\xAF", "\"" + replacement + replacement + "\""},                        // overlong
      {"\xED\xA0\x80", "\"" + replacement + replacement + replacement + "\""},      // a surrogate
      {"\xF4\x90\x80\x80", "\"" + replacement + replacement + replacement + replacement + "\""},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(string_text(c.text), c.json);
    EXPECT_TRUE(nlohmann::json::accept(string_text(c.text)));
  }
}

// Each record has its keys in a fixed order with no spaces. Floats go through write_json_float, so
// the NaN rx becomes null and 1e-7 keeps exponent form. The name goes through write_json_string. A
// default PadState writes id 0 and zero everywhere, and an empty list is [].
TEST(PadJson, WritesRecordsCompactlyInKeyOrder) {
  PadState rest;
  rest.name = "Xbox Controller";
  EXPECT_EQ(write_pad_list({rest}),
            R"([{"id":0,"name":"Xbox Controller","lx":0.0,"ly":0.0,"rx":0.0,"ry":0.0,"lt":0.0,"rt":0.0,)"
            R"("buttons":0,"start_pressed":false}])");

  PadState busy;
  busy.id = 3;
  busy.name = "Pad \"3\"";
  busy.lx = -1.0f;
  busy.ly = 0.1f;
  busy.rx = std::nanf("");
  busy.ry = -0.0f;
  busy.lt = 1.0f;
  busy.rt = 1e-7f;
  busy.buttons = 32767;
  busy.start_pressed = true;
  EXPECT_EQ(write_pad_list({rest, busy}),
            R"([{"id":0,"name":"Xbox Controller","lx":0.0,"ly":0.0,"rx":0.0,"ry":0.0,"lt":0.0,"rt":0.0,)"
            R"("buttons":0,"start_pressed":false},)"
            R"({"id":3,"name":"Pad \"3\"","lx":-1.0,"ly":0.1,"rx":null,"ry":-0.0,"lt":1.0,"rt":1e-7,)"
            R"("buttons":32767,"start_pressed":true}])");

  EXPECT_EQ(write_pad_list({}), "[]");
}

// The id is written as every digit of the uint64, unquoted and not converted to float. The check
// asserts only that the record starts with this prefix.
TEST(PadJson, IdIsAPlainUnsignedInteger) {
  PadState pad;
  pad.id = std::numeric_limits<std::uint64_t>::max();
  std::string out;
  write_pad_state(pad, out);
  EXPECT_EQ(out.rfind(R"({"id":18446744073709551615,"name":"")", 0), 0u) << out;
}

}  // namespace
}  // namespace zephrik::gamepad
