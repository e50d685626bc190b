#pragma once
// Putting the computer to sleep or powering it off, asked of the login manager (logind) on the
// system bus: org.freedesktop.login1.Manager's Suspend and PowerOff, never a program found on
// PATH. The request is not interactive: these run when a queue has finished, usually with
// nobody at the desk, so a system that wants a password refuses instead of leaving a prompt.
// Refusals come back as one sentence and change nothing in the program. Any thread; a call
// waits for logind's answer (a few seconds at most).

#include <expected>
#include <string>

namespace velmora {

class PowerActions {
 public:
  virtual ~PowerActions() = default;
  virtual std::expected<void, std::string> suspend() = 0;
  virtual std::expected<void, std::string> power_off() = 0;
};

class LogindPowerActions : public PowerActions {
 public:
  std::expected<void, std::string> suspend() override;
  std::expected<void, std::string> power_off() override;
};

}  // namespace velmora
