#pragma once
// The shell's own scripts for every page: its page script in the page's world, and the transport
// that carries the page's messages to the shell from a world of its own.
#include <string>
#include <string_view>

namespace zephrik::shell {

// A script of the shell's with its placeholders filled in: the run's invoke key and the shell's
// message limits.
std::string fill_script(std::string_view source, std::string_view invoke_key);

// The script the shell injects into every page's own world before the global scripts. It holds no
// key: the key lives only in the transport's world, out of the page's reach.
std::string init_script();

// The transport with the run's invoke key: a function expression of the platform's part,
// `connect(ready)`, which calls `ready(send)` once its channel to the shell is up, `send(text)`
// posting one text to the shell. A backend injects it applied to its part: text + "(" + part + ");".
std::string transport_script(std::string_view invoke_key);

}  // namespace zephrik::shell
