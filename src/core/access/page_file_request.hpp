#pragma once
// Who may be answered with the embedded page files.
#include <string_view>

#include "core/access/access_check.hpp"

namespace zephrik::access {

// True when a request for a page file may be answered. `initiator` is the serialized origin of
// the content that started the request, empty when no content did (the shell's own load, a reload,
// a navigation from outside the page). Only those and the page's own requests are answered; any
// other origin, an opaque one ("null") included, is refused, so that a remote page can neither
// read the files nor show the page in a frame of its own.
bool serves_page_files_to(std::string_view initiator, const PageOrigin& origin);

}  // namespace zephrik::access
