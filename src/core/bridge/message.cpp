#include "core/bridge/message.hpp"

#include <algorithm>

#include "core/hex.hpp"

namespace zephrik::bridge {

namespace {

constexpr std::uint64_t k_max_safe_integer = (std::uint64_t{1} << 53) - 1;

// The deepest nesting of arrays and objects in a JSON text, strings skipped.
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  // clang-format off
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    else if ((c == ']' || c == '}') && depth > 0) --depth;
  }
  // clang-format on
  return deepest;
}

// The UTF-16 unit of a "\\uXXXX" escape at `at` (which holds the backslash), or -1.
long escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    int d = hex_digit(text[i]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

bool is_high(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string replace_lone_surrogates(std::string_view text) {
  std::string out;
  bool in_string = false;
  std::size_t copied = 0;  // text before this is in `out` already
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
    } else if (c == '\\') {
      long unit = escaped_unit(text, i);
      if (is_high(unit) && is_low(escaped_unit(text, i + 6))) {
        i += 11;  // a pair stands
      } else if (is_high(unit) || is_low(unit)) {
        out.append(text.substr(copied, i - copied));
        out += "\\ufffd";
        copied = i + 6;
        i += 5;
      } else {
        ++i;  // the escaped character
      }
    }
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

Result<InvokeMessage> parse_invoke_message(std::string_view text) {
  if (text.size() > k_max_message_bytes) return Error{"message too large"};
  if (nesting_depth(text) > k_max_message_depth) return Error{"message nested too deeply"};
  auto doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) {
    // A page's serialiser writes a lone UTF-16 surrogate as an escape that JSON text cannot hold.
    auto mended = replace_lone_surrogates(text);
    doc = nlohmann::json::parse(mended.begin(), mended.end(), nullptr, false);
  }
  if (doc.is_discarded()) return Error{"message is not JSON"};
  if (!doc.is_object()) return Error{"message is not an object"};

  InvokeMessage msg;
  auto key = doc.find("key");
  if (key == doc.end() || !key->is_string()) return Error{"message has no invoke key"};
  msg.key = key->get<std::string>();

  // An opening holds its three names and nothing else; any other message is read as a call.
  auto opened = doc.find("opened");
  auto origin = doc.find("origin");
  if (opened != doc.end() && origin != doc.end() && doc.size() == 3) {
    if (!opened->is_string() || !origin->is_string()) return Error{"message opens no document"};
    msg.doc = opened->get<std::string>();
    msg.origin = origin->get<std::string>();
    msg.opens = true;
    return msg;
  }
  if (auto from = doc.find("doc"); from != doc.end()) {
    if (!from->is_string()) return Error{"message names no document"};
    msg.doc = from->get<std::string>();
  }

  auto cmd = doc.find("cmd");
  if (cmd == doc.end() || !cmd->is_string()) return Error{"message has no command name"};
  msg.cmd = cmd->get<std::string>();

  auto id = doc.find("id");
  if (id == doc.end() || !id->is_number_unsigned()) {
    // A page writes whole numbers; a negative or fractional id is not a call we can answer.
    if (id != doc.end() && id->is_number_integer() && id->get<std::int64_t>() >= 0) {
      msg.id = static_cast<std::uint64_t>(id->get<std::int64_t>());
    } else {
      return Error{"message has no call id"};
    }
  } else {
    msg.id = id->get<std::uint64_t>();
  }
  if (msg.id > k_max_safe_integer) return Error{"call id out of range"};

  auto args = doc.find("args");
  if (args == doc.end() || args->is_null()) {
    msg.args = nlohmann::json::object();
  } else {
    msg.args = std::move(*args);
  }
  return msg;
}

std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string page_call(std::string_view document, std::string_view function) {
  constexpr std::string_view internals = "window.__BRIDGE_INTERNALS__";
  std::string s(internals);
  s += "&&";
  s += internals;
  s += ".document===";
  s += to_json_text(nlohmann::json(std::string(document)));
  s += "&&";
  s += internals;
  s += '.';
  s += function;
  s += '(';
  return s;
}

std::string settle_script(std::string_view document, std::uint64_t id, bool ok, std::string_view json_text) {
  std::string s = page_call(document, "settle");
  s += std::to_string(id);
  s += ok ? ",true," : ",false,";
  s += json_text;
  s += ");";
  return s;
}

}  // namespace zephrik::bridge
