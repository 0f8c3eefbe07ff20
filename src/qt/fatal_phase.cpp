/*
 * Installs a Qt message handler that, while a FatalPhaseScope sets building or creating_windows,
 * turns a fatal message into that step's report and exit, and passes every other message on to the
 * handler installed before it.
 */
#include "qt/fatal_phase.hpp"

#include <QString>
#include <QtGlobal>

#include <atomic>

#include "core/fatal.hpp"

namespace zephrik::qt {

namespace {

// Atomic because the handler runs on whichever thread emits the message.
std::atomic<FatalPhase> g_phase{FatalPhase::none};
QtMessageHandler g_previous_handler = nullptr;
std::string g_product_name;  // set before the handler is installed

void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  FatalPhase phase = g_phase.load();
  if (type == QtFatalMsg && phase != FatalPhase::none) {
    // building reports through run_failure with the product name; creating_windows reports through
    // setup_failure.
    std::string message = phase == FatalPhase::building ? run_failure(g_product_name, text.toStdString())
                                                        : setup_failure(text.toStdString());
    fatal_exit(fatal_report(message, k_run_place));
  }
  if (g_previous_handler) g_previous_handler(type, context, text);
}

}  // namespace

void install_fatal_handler(std::string product_name) {
  g_product_name = std::move(product_name);
  g_previous_handler = qInstallMessageHandler(message_handler);
}

FatalPhaseScope::FatalPhaseScope(FatalPhase phase) { g_phase = phase; }
// Resets to none rather than to an earlier phase, so a nested scope leaves none behind when it
// ends.
FatalPhaseScope::~FatalPhaseScope() { g_phase = FatalPhase::none; }

}  // namespace zephrik::qt
