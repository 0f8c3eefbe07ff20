#pragma once
// The shell's Qt backend: the event loop, the window "main" with its web view, the page scheme,
// script injection, the message transport and posting work onto the main thread.
#include <memory>

#include "core/shell/backend.hpp"

namespace zephrik::qt {

std::unique_ptr<shell::Backend> make_backend();

}  // namespace zephrik::qt
