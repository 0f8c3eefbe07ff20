/*
 * Makes SIGTERM and SIGINT end Qt's event loop. The handler only writes a byte to a non-blocking
 * pipe; a notifier on the read end drains the pipe on the main thread and exits the loop there.
 */
#include "qt/quit_signals.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace zephrik::qt {

namespace {

int g_signal_pipe[2] = {-1, -1};

void on_quit_signal(int) {
  char byte = 1;
  [[maybe_unused]] auto written = ::write(g_signal_pipe[1], &byte, 1);
}

}  // namespace

void quit_on_signals(QObject* parent) {
  // Without the pipe no handler is installed, and both signals keep their default action.
  if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
    char buf[16];
    while (::read(g_signal_pipe[0], buf, sizeof buf) > 0) {
    }
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace zephrik::qt
