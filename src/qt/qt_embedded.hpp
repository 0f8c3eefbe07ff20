#pragma once
#include <string_view>

namespace zephrik::embedded {
std::string_view qt_transport_script();  // the transport's Qt part: the hook the core's transport is applied to
}
