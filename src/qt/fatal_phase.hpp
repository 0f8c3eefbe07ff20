#pragma once
// A fatal message from Qt while the application is built, or while its windows are made, is that
// step's failure: it ends with the step's own report and status 101 instead of an abort. At any
// other time Qt's own handling stands.
#include <string>

namespace zephrik::qt {

enum class FatalPhase : int { none, building, creating_windows };

// Installs the message handler; `product_name` names the program in a failure to build it.
void install_fatal_handler(std::string product_name);

// Sets a phase for the life of a scope.
class FatalPhaseScope {
 public:
  explicit FatalPhaseScope(FatalPhase phase);
  ~FatalPhaseScope();
  FatalPhaseScope(const FatalPhaseScope&) = delete;
  FatalPhaseScope& operator=(const FatalPhaseScope&) = delete;
};

}  // namespace zephrik::qt
