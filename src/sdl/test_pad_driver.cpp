/*
 * Attaches, detaches and drives SDL virtual joysticks from one-line text commands. execute splits
 * a line into words, finds its verb in k_verbs, checks the pad number, whether the pad is attached
 * and the word count, then calls the verb's handler with a Call. Other threads hand lines over
 * through post, which queues them under the mutex; run_pending, on the SDL thread, takes the whole
 * queue and executes each. serve reads a file descriptor, cuts it into lines and, through
 * serve_line, waits for each answer on a promise.
 */
#include "sdl/test_pad_driver.hpp"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

namespace zephrik::sdl {
namespace {

// The virtual pad's own axes, in the order of SDL's automatic mapping for virtual pads.
enum class AxisKind { stick_x, stick_y, trigger };
struct AxisName {
  std::string_view name;
  int axis;
  AxisKind kind;
};
// `axis` is the index on the virtual joystick; attach gives the joystick as many axes as this
// table has entries.
constexpr AxisName k_axes[] = {
    {"lx", 0, AxisKind::stick_x}, {"ly", 1, AxisKind::stick_y}, {"rx", 2, AxisKind::stick_x},
    {"ry", 3, AxisKind::stick_y}, {"lt", 4, AxisKind::trigger}, {"rt", 5, AxisKind::trigger},
};
constexpr int k_buttons = 15;
// trigger_raw(0) gives this value, so a trigger at rest reads as released.
constexpr Sint16 k_trigger_rest = -32768;

// Clamping before lround keeps the result inside Sint16.
Sint16 clamp_raw(double raw) { return static_cast<Sint16>(std::lround(std::fmin(32767.0, std::fmax(-32768.0, raw)))); }

// The raw value that reads back as `value` on the -1..1 scale (32767 above 0, 32768 below).
Sint16 stick_raw(double value) { return clamp_raw(value >= 0 ? value * 32767.0 : value * 32768.0); }

// SDL maps a full-travel trigger axis (-32768 at rest) onto 0..32767.
Sint16 trigger_raw(double value) { return clamp_raw(std::fmin(1.0, std::fmax(0.0, value)) * 65535.0 - 32768.0); }

// Base 0 accepts decimal, "0x" hex and leading-zero octal; text left over fails, and stol's
// exceptions for no digits or overflow become false.
bool parse_int(const std::string& text, long low, long high, long& out) {
  try {
    std::size_t used = 0;
    out = std::stol(text, &used, 0);
    return used == text.size() && out >= low && out <= high;
  } catch (const std::exception&) {
    return false;
  }
}

bool parse_value(const std::string& text, double& out) {
  try {
    std::size_t used = 0;
    out = std::stod(text, &used);
    // Trailing text, infinities and NaN are refused.
    return used == text.size() && std::isfinite(out);
  } catch (const std::exception&) {
    return false;
  }
}

std::string sdl_error(std::string_view what) { return "err " + std::string(what) + ": " + SDL_GetError(); }

using Pads = std::map<int, SDL_Joystick*>;
using Answer = std::optional<std::string>;  // empty: the words after the pad number do not read

// What a verb's handler is given: the driver's pads, the pad number and the command's words.
struct Call {
  Pads& pads;
  int pad;
  const std::vector<std::string>& words;

  // at() throws for an absent pad; execute refuses unattached pads first for every verb that calls
  // this.
  SDL_Joystick* joystick() const { return pads.at(pad); }
};

Answer attach(const Call& c) {
  long vendor = 0, product = 0;
  // A bad number gives nullopt, which execute answers with the verb's usage.
  if (!parse_int(c.words[2], 0, 0xFFFF, vendor) || !parse_int(c.words[3], 0, 0xFFFF, product)) return std::nullopt;
  if (c.pads.contains(c.pad)) return "err pad " + c.words[1] + " is attached already";
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = std::size(k_axes);
  desc.nbuttons = k_buttons;
  desc.vendor_id = static_cast<Uint16>(vendor);
  desc.product_id = static_cast<Uint16>(product);
  const int device = SDL_JoystickAttachVirtualEx(&desc);
  if (device < 0) return sdl_error("cannot attach");
  SDL_Joystick* joystick = SDL_JoystickOpen(device);
  // The device is detached again when it cannot be opened, so no unopened virtual joystick is left
  // behind.
  if (!joystick) {
    std::string answer = sdl_error("cannot open");
    SDL_JoystickDetachVirtual(device);
    return answer;
  }
  for (const auto& a : k_axes) {
    if (a.kind == AxisKind::trigger) SDL_JoystickSetVirtualAxis(joystick, a.axis, k_trigger_rest);
  }
  // The pad is recorded only after the attach and open have both succeeded.
  c.pads[c.pad] = joystick;
  return "ok";
}

Answer detach(const Call& c) {
  SDL_Joystick* joystick = c.joystick();
  const SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
  SDL_JoystickClose(joystick);
  c.pads.erase(c.pad);
  // SDL_JoystickDetachVirtual takes a device index, so the index is found again by the instance ID
  // read before closing; if none matches, the pad is already gone from `pads`.
  for (int device = 0; device < SDL_NumJoysticks(); ++device) {
    if (SDL_JoystickGetDeviceInstanceID(device) == instance)
      return SDL_JoystickDetachVirtual(device) == 0 ? "ok" : sdl_error("cannot detach");
  }
  return "err pad " + c.words[1] + " had gone";
}

Answer move_axis(const Call& c) {
  double value = 0;
  if (!parse_value(c.words[3], value)) return std::nullopt;
  for (const auto& a : k_axes) {
    if (a.name != c.words[2]) continue;
    // A y value of 1 (pushed up) becomes stick_raw(-1), which is -32768.
    const Sint16 raw = a.kind == AxisKind::trigger   ? trigger_raw(value)
                       : a.kind == AxisKind::stick_y ? stick_raw(-value)  // SDL's y grows downwards
                                                     : stick_raw(value);
    return SDL_JoystickSetVirtualAxis(c.joystick(), a.axis, raw) == 0 ? "ok" : sdl_error("cannot move");
  }
  return "err no axis " + c.words[2];
}

Answer press_button(const Call& c) {
  long state = 0, number = -1;
  if (!parse_int(c.words[3], 0, 1, state)) return std::nullopt;
  // Names are tried before numbers; a name whose SDL enum value is 15 or more (paddles, touchpad,
  // misc) is refused below.
  const SDL_GameControllerButton named = SDL_GameControllerGetButtonFromString(c.words[2].c_str());
  if (named != SDL_CONTROLLER_BUTTON_INVALID) number = named;
  if (number < 0 && !parse_int(c.words[2], 0, k_buttons - 1, number)) return "err no button " + c.words[2];
  if (number >= k_buttons) return "err no button " + c.words[2];
  return SDL_JoystickSetVirtualButton(c.joystick(), static_cast<int>(number), static_cast<Uint8>(state)) == 0
             ? "ok"
             : sdl_error("cannot press");
}

// The commands. Every one names its pad first; a verb that works on an attached pad refuses a
// pad that is not before it looks at the rest of the command.
struct Verb {
  std::string_view name;
  std::string_view usage;  // the answer, behind "err usage: ", to a command of the wrong shape
  std::size_t words;       // the words of a well-formed command, the verb's own counted
  bool needs_attached;
  Answer (*run)(const Call&);
};
constexpr Verb k_verbs[] = {
    {"attach", "attach <n> <vendor> <product>", 4, false, attach},
    {"detach", "detach <n>", 2, true, detach},
    {"axis", "axis <n> <lx|ly|rx|ry|lt|rt> <value>", 4, true, move_axis},
    {"button", "button <n> <button> <0|1>", 4, true, press_button},
};

}  // namespace

std::string TestPadDriver::execute(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  if (words.empty()) return "err empty command";
  const auto verb = std::find_if(std::begin(k_verbs), std::end(k_verbs),
                                 [&](const Verb& v) { return v.name == words[0]; });
  // Checks run in a fixed order: empty line, verb, pad number from 0 to 1,000,000, attachment,
  // then word count. So "axis 9 lx 0.5" with no pad 9 reports "not attached", while "axis 1 lx" on
  // an attached pad gets the usage.
  if (verb == std::end(k_verbs)) return "err unknown command " + words[0];

  long n = 0;
  if (words.size() < 2 || !parse_int(words[1], 0, 1'000'000, n)) return "err bad pad number";
  const int pad = static_cast<int>(n);
  if (verb->needs_attached && !pads_.contains(pad)) return "err pad " + words[1] + " is not attached";
  if (words.size() == verb->words) {
    if (auto answer = verb->run({pads_, pad, words})) return *answer;
  }
  return "err usage: " + std::string(verb->usage);
}

void TestPadDriver::post(std::string line, std::function<void(const std::string&)> answer) {
  std::lock_guard lock(mutex_);
  // The answer runs later on the SDL thread, inside run_pending.
  queue_.push_back({std::move(line), std::move(answer)});
}

void TestPadDriver::run_pending() {
  std::deque<Command> commands;
  {
    std::lock_guard lock(mutex_);
    // The queue is swapped out under the lock and run outside it, so post is not blocked while
    // commands run and an answer callback may post again.
    commands.swap(queue_);
  }
  for (auto& command : commands) command.answer(execute(command.line));
}

void TestPadDriver::serve_line(const std::string& line, std::ostream& out) {
  // A blank line gets no answer at all.
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  // std::function needs a copyable callable and std::promise is move-only, so the promise is
  // shared; it also stays alive for an answer that arrives after the wait has given up.
  auto promise = std::make_shared<std::promise<std::string>>();
  auto answer = promise->get_future();
  post(line, [promise](const std::string& text) { promise->set_value(text); });
  const std::string text = answer.wait_for(answer_wait_) == std::future_status::ready
                               ? answer.get()
                               : "err no answer: the gamepad thread is not running";
  out << text << '\n' << std::flush;
}

void TestPadDriver::serve(int fd, std::ostream& out) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // Reads that a signal interrupts are retried; end of input or any other error stops reading.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    // Each complete line is served in order, and a partial line waits in `pending` for more input.
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      serve_line(pending.substr(0, end), out);
      pending.erase(0, end + 1);
    }
  }
  if (!pending.empty()) serve_line(pending, out);  // a last line without its newline
}

}  // namespace zephrik::sdl
