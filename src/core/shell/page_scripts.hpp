#pragma once
// The shell's own scripts for every page: its page script in the page's world, and the transport
// that carries the page's messages to the shell from a world of its own. The build fills in every
// value it knows; the run fills in only the transport's invoke key.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace zephrik::shell {

// The script the shell injects into every page's own world before the global scripts, whole as
// the build made it. It holds no key: the key lives only in the transport's world, out of the
// page's reach.
std::string_view init_script();

// `script` with the run's invoke key for its @INVOKE_KEY@. An error when the key is not one the
// bridge draws, when the script holds no @INVOKE_KEY@, or when any other placeholder is left.
Result<std::string> fill_invoke_key(std::string_view script, std::string_view invoke_key);

// The transport with the run's invoke key: a function expression of the platform's part,
// `connect(ready)`, which calls `ready(send)` once its channel to the shell is up, `send(text)`
// posting one text to the shell. A backend injects it applied to its part: text + "(" + part + ");".
Result<std::string> transport_script(std::string_view invoke_key);

}  // namespace zephrik::shell
