#pragma once
// SIGTERM and SIGINT ask the event loop to end, like closing the window, so that the web view's
// storage is written out.
class QObject;

namespace zephrik::qt {

// From now on the two signals end the event loop with status 0. The handler only wakes the loop
// through a pipe, watched by a notifier that `parent` owns.
void quit_on_signals(QObject* parent);

}  // namespace zephrik::qt
