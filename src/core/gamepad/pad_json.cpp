/*
 * Writes pad records as compact JSON text by hand, always appending to a string the caller owns.
 * write_pad_list wraps the records from write_pad_state, which writes its keys in a fixed order.
 * Strings go through write_json_string, which escapes ASCII quotes, backslashes and control
 * characters and hands any other byte to append_utf8_or_replacement. Floats go through
 * write_json_float, which rebuilds the shortest scientific text from to_chars as fixed or exponent
 * notation.
 */
#include "core/gamepad/pad_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "core/utf8.hpp"

namespace zephrik::gamepad {
namespace {

void write_escape(unsigned char c, std::string& out) {
  static constexpr char k_hex[] = "0123456789abcdef";
  switch (c) {
    // clang-format off
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    // clang-format on
    default:
      out += "\\u00";
      out += k_hex[c >> 4];
      out += k_hex[c & 0x0F];
  }
}

void write_unsigned(std::uint64_t value, std::string& out) {
  // 24 chars fits any uint64, which has at most 20 digits.
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

}  // namespace

void write_json_string(std::string_view text, std::string& out) {
  out += '"';
  std::size_t i = 0;
  // ASCII bytes advance i by one here; for any other byte the loop depends on
  // append_utf8_or_replacement moving i forward.
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == '"' || c == '\\') {
        write_escape(c, out);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    append_utf8_or_replacement(text, i, out);
  }
  out += '"';
}

void write_json_float(float value, std::string& out) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0.0f) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // Scientific form with no precision asked gives the shortest digits that read back as the
  // same float: [-]d[.ddd]e(+|-)xx. The notation is then built from its digits and exponent.
  char buffer[32];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits;
  // The mantissa is kept without its point: "1.5e+01" gives digits "15" and exponent 1.
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  std::string_view exponent_text = text.substr(e + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  // from_chars does not accept a leading '+', which is why it was stripped above.
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  const auto count = static_cast<int>(digits.size());

  // Traces: 0.00025 is "2.5e-04", which gives "0." plus three zeros plus "25". 1500 is "1.5e+03",
  // which has 2 digits, no more than 4, so it gives "15" plus "00" plus ".0". 12.5 is "1.25e+01",
  // whose 3 digits exceed 2, so it gives "12.5".
  if (exponent >= -6 && exponent <= 12) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else if (count <= exponent + 1) {
      out += digits;
      out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
      out += ".0";
    } else {
      out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
      out += '.';
      out.append(digits, static_cast<std::size_t>(exponent + 1));
    }
    return;
  }
  // Outside that range, 1e-07 gives "1e-7" and 1.5e+13 gives "1.5e+13". The exponent is written
  // without zero padding.
  out += digits.front();
  if (count > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += exponent < 0 ? "e-" : "e+";
  write_unsigned(static_cast<std::uint64_t>(std::abs(exponent)), out);
}

void write_pad_state(const PadState& pad, std::string& out) {
  out += "{\"id\":";
  write_unsigned(pad.id, out);
  out += ",\"name\":";
  write_json_string(pad.name, out);
  const std::pair<const char*, float> floats[] = {
      {",\"lx\":", pad.lx}, {",\"ly\":", pad.ly}, {",\"rx\":", pad.rx},
      {",\"ry\":", pad.ry}, {",\"lt\":", pad.lt}, {",\"rt\":", pad.rt},
  };
  for (const auto& [key, value] : floats) {
    out += key;
    write_json_float(value, out);
  }
  out += ",\"buttons\":";
  write_unsigned(pad.buttons, out);
  out += ",\"start_pressed\":";
  out += pad.start_pressed ? "true" : "false";
  out += '}';
}

std::string write_pad_list(const PadList& pads) {
  std::string out;
  // The reserve is only a capacity hint; a longer text just grows the string.
  out.reserve(2 + pads.size() * 160);
  out += '[';
  for (std::size_t i = 0; i < pads.size(); ++i) {
    if (i > 0) out += ',';
    write_pad_state(pads[i], out);
  }
  out += ']';
  return out;
}

}  // namespace zephrik::gamepad
