#pragma once
#include <string_view>

namespace zephrik::embedded {
std::string_view qt_transport_script();  // the page-to-shell transport over Qt WebChannel
}
