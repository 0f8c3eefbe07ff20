#pragma once
// The web profiles the windows' pages live in: the program's one named profile, which keeps local
// storage across runs under the user's data folder, and the profiles of windows whose definition
// asks for storage of their own.
#include <map>
#include <string>

#include "core/access/access_check.hpp"
#include "core/context/app_context.hpp"
#include "core/shell/backend.hpp"

class QObject;
class QWebEngineProfile;

namespace zephrik::qt {

class WebProfiles {
 public:
  // Makes the shared profile as a child of `parent`. Every profile answers the page scheme from
  // `host`'s files.
  WebProfiles(QObject* parent, shell::BackendHost& host, access::PageOrigin origin);
  // The profiles go with it; their pages must have gone before.
  ~WebProfiles();
  WebProfiles(const WebProfiles&) = delete;
  WebProfiles& operator=(const WebProfiles&) = delete;

  // The profile of a window made from `def`: the shared one, an off-the-record one of its own, or
  // one on its own data folder (shared with the windows that name the same folder). A profile of
  // its own is a child of the shared profile. Qt keeps the
  // user agent per profile: windows on one profile share the user agent of the last one made.
  QWebEngineProfile* for_window(const WindowDefinition& def);

 private:
  void equip(QWebEngineProfile& profile);
  QWebEngineProfile* equip_own(QWebEngineProfile* profile);

  shell::BackendHost& host_;
  access::PageOrigin origin_;
  QWebEngineProfile* shared_ = nullptr;
  std::map<std::string, QWebEngineProfile*> folder_profiles_;
};

}  // namespace zephrik::qt
