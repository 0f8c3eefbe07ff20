#pragma once
// The page scheme: the shell's own origin, answered from the embedded files.
#include <QByteArray>

#include "core/access/access_check.hpp"
#include "core/shell/backend.hpp"

class QWebEngineProfile;

namespace zephrik::qt {

QByteArray scheme_name(const access::PageOrigin& origin);

// The page scheme, known before the application exists.
void register_page_scheme(const access::PageOrigin& origin);

// `profile` answers the page scheme from `host`'s files.
void serve_page_scheme(QWebEngineProfile& profile, shell::BackendHost& host, const access::PageOrigin& origin);

}  // namespace zephrik::qt
