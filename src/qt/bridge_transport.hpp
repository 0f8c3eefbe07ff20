#pragma once
#include <QObject>
#include <QString>

namespace zephrik::qt {

// The object the page's transport script talks to over Qt WebChannel.
class BridgeTransport final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  Q_INVOKABLE void post(const QString& text) { Q_EMIT received(text); }

 Q_SIGNALS:
  void received(const QString& text);
};

}  // namespace zephrik::qt
