#include "core/access/page_file_request.hpp"

namespace zephrik::access {

bool serves_page_files_to(std::string_view initiator, const PageOrigin& origin) {
  // Serialized origins are canonical: lower case, no path, no default port. Anything else is not
  // the page's origin.
  return initiator.empty() || initiator == origin_text(origin);
}

}  // namespace zephrik::access
