/*
 * Hands each window the web profile its definition asks for. One shared named profile is made up
 * front. A private window gets a new off-the-record profile, and a profile on a data folder is
 * made once per folder and reused; both are children of the shared one. Every profile gets the
 * same defaults and the page scheme through equip before it is handed out.
 */
#include "qt/web_profiles.hpp"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "qt/page_scheme.hpp"
#include "qt/qt_text.hpp"
#include "qt/window_setup.hpp"

namespace zephrik::qt {

namespace {

void set_profile_defaults(QWebEngineProfile& profile) {
  // Cookies last only for the run, while local storage is still kept.
  profile.setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  auto* settings = profile.settings();
  settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
  settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  // The page is served from a secure origin but talks to match servers on plain http.
  settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, true);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
}

}  // namespace

WebProfiles::WebProfiles(QObject* parent, shell::BackendHost& host, access::PageOrigin origin)
    : host_(host), origin_(std::move(origin)), shared_(new QWebEngineProfile(QStringLiteral("zephrik"), parent)) {
  equip(*shared_);
}

// Deleting the shared profile also deletes every profile made as its child.
WebProfiles::~WebProfiles() { delete shared_; }

void WebProfiles::equip(QWebEngineProfile& profile) {
  set_profile_defaults(profile);
  serve_page_scheme(profile, host_, origin_);
}

QWebEngineProfile* WebProfiles::for_window(const WindowDefinition& def) {
  const auto storage = profile_storage(def);
  QWebEngineProfile* profile = shared_;
  if (storage.kind == ProfileStorage::Kind::off_the_record) {
    // A new one on each call, so private windows share no storage even with each other.
    profile = equip_own(new QWebEngineProfile(shared_));
  } else if (storage.kind == ProfileStorage::Kind::own_folder) {
    // operator[] inserts a null entry for a new folder, so the size read below already counts it:
    // the first folder's profile is named zephrik-1, the second zephrik-2.
    auto& held = folder_profiles_[storage.folder];
    if (!held) {
      auto* made = new QWebEngineProfile(QStringLiteral("zephrik-%1").arg(folder_profiles_.size()), shared_);
      made->setPersistentStoragePath(qs(storage.folder));
      held = equip_own(made);
    }
    profile = held;
  }
  if (def.user_agent) profile->setHttpUserAgent(qs(*def.user_agent));
  return profile;
}

QWebEngineProfile* WebProfiles::equip_own(QWebEngineProfile* profile) {
  equip(*profile);
  return profile;
}

}  // namespace zephrik::qt
