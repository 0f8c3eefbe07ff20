#pragma once
// The shell's Qt backend: the event loop, the page's messages in, scripts out and work posted onto
// the main thread. The window, the web profiles and the page scheme it uses are made in files of
// their own.
#include <memory>

#include "core/shell/backend.hpp"

namespace zephrik::qt {

std::unique_ptr<shell::Backend> make_backend();

}  // namespace zephrik::qt
