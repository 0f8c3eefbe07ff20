#pragma once
// Text from the core (UTF-8) as Qt holds it.
#include <QString>

#include <string_view>

namespace zephrik::qt {

inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace zephrik::qt
