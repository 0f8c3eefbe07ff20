// Build-time tool: fills the page script's command lists in from the built-in command catalogue.
//
//   command_lists TEMPLATE OUT
//
// Writes TEMPLATE to OUT with @COMMAND_GROUPS@ replaced by an object literal that maps every
// group of the catalogue to its commands: the default set in its stored order, then the group's
// other commands ascending. Fails, naming the template and the placeholder, when it holds no
// @COMMAND_GROUPS@ or any other placeholder is left.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "config/command_catalogue.hpp"
#include "core/shell/placeholders.hpp"

namespace {

std::string quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

std::string group_lists() {
  std::string out = "{\n";
  for (const auto& group : zephrik::config::command_groups()) {
    std::string line = "    " + std::string(group.name) + ": [";
    auto add = [&line, first = true](std::string_view cmd) mutable {
      line += (first ? "" : ", ") + quoted(cmd);
      first = false;
    };
    for (auto cmd : group.defaults) add(cmd);
    for (auto cmd : group.commands)
      if (std::find(group.defaults.begin(), group.defaults.end(), cmd) == group.defaults.end()) add(cmd);
    out += line + "],\n";
  }
  return out + "  }";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: command_lists TEMPLATE OUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "command_lists: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const zephrik::shell::Fill fills[] = {{"COMMAND_GROUPS", group_lists()}};
  auto filled = zephrik::shell::fill_placeholders(argv[1], text, fills);
  if (!filled) {
    std::cerr << "command_lists: " << filled.error().text << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << *filled;
  return out ? 0 : 1;
}
