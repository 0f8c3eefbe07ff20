// Build-time tool: fills one of the core's scripts in with the values the build knows, the shell's
// own constants among them, read from the headers that the shell itself is built with.
//
//   fill_scripts TEMPLATE OUT NAME...
//
// Writes TEMPLATE to OUT with each @NAME@ replaced by its value. NAME=FILE fills in a script of
// the core's from FILE (UTF8_SIZE). INVOKE_KEY is the run's, filled in at run time: the template
// must hold it and it stays. Fails, naming the template and the placeholder, when the template
// names a placeholder that the build knows no value for, when a NAME is not in it, or when any
// placeholder but INVOKE_KEY is left.
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bridge/message.hpp"
#include "core/shell/placeholders.hpp"

namespace {

using zephrik::shell::Fill;

constexpr std::string_view k_run_time_name = "INVOKE_KEY";
constexpr std::string_view k_script_names[] = {"UTF8_SIZE"};

// The shell's constants, by the name its scripts know them by: numbers, and texts as string literals.
std::optional<std::string> constant(std::string_view name) {
  namespace bridge = zephrik::bridge;
  const std::pair<std::string_view, std::size_t> numbers[] = {
      {"MAX_MESSAGE_BYTES", bridge::k_max_message_bytes},
      {"MAX_CALL_BYTES", bridge::k_max_call_bytes},
      {"MAX_MESSAGE_DEPTH", bridge::k_max_message_depth},
      {"DOCUMENT_ID_LENGTH", bridge::k_document_id_length},
      {"TRANSPORT_CALL_BYTES", bridge::k_transport_call_bytes},
      {"TRANSPORT_MESSAGES_PER_SECOND", bridge::k_transport_messages_per_second},
      {"TRANSPORT_BYTES_PER_SECOND", bridge::k_transport_bytes_per_second},
      {"PAGE_CALLS_PER_SECOND", bridge::k_page_calls_per_second},
      {"PAGE_CALL_BYTES_PER_SECOND", bridge::k_page_call_bytes_per_second},
  };
  const std::pair<std::string_view, std::string_view> texts[] = {
      {"CALL_KEY_PART", bridge::k_call_key_part},
      {"CALL_DOC_PART", bridge::k_call_doc_part},
      {"CALL_END", bridge::k_call_end},
  };
  for (const auto& [known, value] : numbers)
    if (known == name) return std::to_string(value);
  for (const auto& [known, value] : texts)
    if (known == name) return nlohmann::json(value).dump();
  return std::nullopt;
}

bool is_script_name(std::string_view name) {
  for (auto known : k_script_names)
    if (known == name) return true;
  return false;
}

bool known(std::string_view name) { return name == k_run_time_name || is_script_name(name) || constant(name); }

std::optional<std::string> read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int fail(const std::string& message) {
  std::cerr << "fill_scripts: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: fill_scripts TEMPLATE OUT NAME...\n";
    return 2;
  }
  const std::string source = argv[1];
  auto text = read(source);
  if (!text) return fail("cannot read " + source);

  std::vector<Fill> fills;
  std::vector<std::string_view> kept;
  for (int i = 3; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto eq = arg.find('=');
    auto name = arg.substr(0, eq);
    if (eq == std::string_view::npos && name == k_run_time_name) {
      kept.push_back(name);
    } else if (eq == std::string_view::npos && constant(name)) {
      fills.push_back({name, *constant(name)});
    } else if (eq != std::string_view::npos && is_script_name(name)) {
      auto script = read(std::string(arg.substr(eq + 1)));
      if (!script) return fail("cannot read " + std::string(arg.substr(eq + 1)));
      fills.push_back({name, *script});
    } else {
      return fail("no value to fill in for " + std::string(arg));
    }
  }

  for (auto p = zephrik::shell::find_placeholder(*text); p; p = zephrik::shell::find_placeholder(*text, p->end()))
    if (!known(p->name))
      return fail(source + " names @" + std::string(p->name) + "@, which the build knows no value for");
  auto filled = zephrik::shell::fill_placeholders(source, *text, fills, kept);
  if (!filled) return fail(filled.error().text);

  std::ofstream out(argv[2], std::ios::binary);
  out << *filled;
  return out ? 0 : fail("cannot write " + std::string(argv[2]));
}
