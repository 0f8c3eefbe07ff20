/*
 * Serves the page's origin scheme from the host's files inside Qt WebEngine. register_page_scheme
 * declares the scheme with host syntax, secure and CORS-enabled; Qt requires this before the
 * application object exists, which is why it is separate from serve_page_scheme. serve_page_scheme
 * then installs an AssetSchemeHandler on a profile. Each request passes three checks in order: the
 * host matches the origin's host, serves_page_files_to accepts the initiator, and host_.serve
 * finds the path. Only then does it get the bytes and their MIME type.
 */
#include "qt/page_scheme.hpp"

#include <QBuffer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include "core/access/page_file_request.hpp"
#include "qt/qt_text.hpp"

namespace zephrik::qt {

namespace {

// Answers the page scheme from the embedded files: only to the shell's own page, and to loads that
// no web content started; content of any other origin is refused.
class AssetSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  // page_host_ is converted once here so each request compares against a ready QString.
  AssetSchemeHandler(shell::BackendHost& host, access::PageOrigin origin, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), host_(host), origin_(std::move(origin)), page_host_(qs(origin_.host)) {}

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl url = job->requestUrl();
    // A request for any other host of this scheme is answered as not found rather than denied.
    if (url.host() != page_host_) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    if (!access::serves_page_files_to(job->initiator().toString(QUrl::FullyEncoded).toStdString(), origin_)) {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    auto served = host_.serve(url.path(QUrl::FullyEncoded).toStdString());
    if (!served) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    // The buffer is parented to the job, so it is freed with the job; setData copies the bytes, so
    // served need not outlive this call.
    auto* buffer = new QBuffer(job);
    buffer->setData(reinterpret_cast<const char*>(served->bytes.data()), static_cast<qsizetype>(served->bytes.size()));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray(served->mime.data(), static_cast<qsizetype>(served->mime.size())), buffer);
  }

 private:
  shell::BackendHost& host_;
  access::PageOrigin origin_;
  QString page_host_;
};

}  // namespace

QByteArray scheme_name(const access::PageOrigin& origin) { return QByteArray::fromStdString(origin.scheme); }

void register_page_scheme(const access::PageOrigin& origin) {
  QWebEngineUrlScheme scheme(scheme_name(origin));
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void serve_page_scheme(QWebEngineProfile& profile, shell::BackendHost& host, const access::PageOrigin& origin) {
  // The handler is parented to the profile, so it is deleted together with that profile.
  profile.installUrlSchemeHandler(scheme_name(origin), new AssetSchemeHandler(host, origin, &profile));
}

}  // namespace zephrik::qt
