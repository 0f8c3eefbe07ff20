// Arbitrary page messages through the parser, and every parsed call on through the access check
// and back out as the script that settles it.
#include <cstdlib>
#include <string>

#include "config/access_tables.hpp"
#include "core/access/access_check.hpp"
#include "core/bridge/message.hpp"

namespace {

// Aborting turns a failed property into a crash that the fuzzer reports, in any build mode.
void require(bool condition) {
  if (!condition) std::abort();
}

// The function-local static builds the authority on the first call, and every later input reuses
// it.
const zephrik::access::AccessAuthority& authority() {
  static const zephrik::access::AccessAuthority a = zephrik::config::build_access_authority();
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto msg = zephrik::bridge::parse_invoke_message(text);
  // Input that does not parse ends the run here as uninteresting.
  if (!msg) return 0;

  // A parsed message written back out parses to the same message.
  nlohmann::json again = msg->opens ? nlohmann::json{{"opened", msg->doc}, {"origin", msg->origin}, {"key", msg->key}}
                                    : nlohmann::json{{"cmd", msg->cmd},
                                                     {"key", msg->key},
                                                     {"id", msg->id},
                                                     {"args", msg->args},
                                                     {"doc", msg->doc}};
  // The rebuilt object holds only the keys of its kind, but every field is compared, so a field
  // left out must parse back to the value it had.
  auto reparsed = zephrik::bridge::parse_invoke_message(zephrik::bridge::to_json_text(again));
  require(reparsed && reparsed->opens == msg->opens && reparsed->doc == msg->doc && reparsed->cmd == msg->cmd &&
          reparsed->key == msg->key && reparsed->id == msg->id && reparsed->args == msg->args &&
          reparsed->origin == msg->origin);
  // Opening messages stop here, and only calls go on to the access check.
  if (msg->opens) return 0;

  // Every input is checked from the same fixed call site, so only the command varies.
  auto check = zephrik::access::check_call(authority(), zephrik::access::CallSite{msg->cmd, "main", "main", true});
  // A refused call is settled with its refusal as the answer, and any other call with its own args
  // echoed back.
  auto answer = check.route == zephrik::access::Route::refused ? nlohmann::json(check.refusal) : msg->args;
  (void)zephrik::bridge::settle_script(msg->doc, msg->id, check.route != zephrik::access::Route::refused,
                                       zephrik::bridge::to_json_text(answer));
  // The settling script is thrown away, so an input fails here only by crashing while the script
  // is built.
  return 0;
}
