#pragma once
// Virtual pads for the test build of the program, moved by text commands, one a line:
//
//   attach <n> <vendor> <product>        attach a virtual game controller (6 axes, 15 buttons)
//                                        and call it pad <n>; vendor and product are 16-bit
//                                        numbers, decimal or 0x hex (give each pad its own pair:
//                                        SDL keeps mappings per device GUID)
//   detach <n>                           unplug pad <n>
//   axis <n> <lx|ly|rx|ry|lt|rt> <value> move a stick (-1 to 1, y positive pushed up) or a
//                                        trigger (0 to 1); the value lands on SDL's 16-bit scale
//   button <n> <button> <0|1>            release or press a button, by SDL's name (a b x y back
//                                        guide start leftstick rightstick leftshoulder
//                                        rightshoulder dpup dpdown dpleft dpright) or number 0-14
//
// Each command is answered with one line, "ok" or "err <reason>". The pads are SDL virtual
// joysticks in this process, read by the gamepad service through SDL's mapping layer like any
// other; the service gives each the lowest free slot when it sees it, on its next pass. The
// roles above hold under SDL's own mapping for virtual pads (SDL_GAMECONTROLLERCONFIG may
// rearrange them).
#include <chrono>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct _SDL_Joystick;  // SDL's joystick; this header leaves SDL itself out

namespace zephrik::sdl {

class TestPadDriver {
 public:
  // `answer_wait`: how long serve() waits for the SDL thread to carry a command out.
  explicit TestPadDriver(std::chrono::milliseconds answer_wait = std::chrono::seconds(5)) : answer_wait_(answer_wait) {}

  // Carries out one command at once and gives its answer. Call it on the thread that owns SDL,
  // after SDL's game-controller part has started.
  std::string execute(std::string_view line);

  // Queues a command from any thread; `answer` is called with its answer on the SDL thread.
  void post(std::string line, std::function<void(const std::string&)> answer);

  // Carries out the queued commands; the SDL thread calls it between passes.
  void run_pending();

  // Reads commands from the file descriptor `fd` until it ends, posts each and writes its answer
  // as a line to `out`. Run it on a thread of its own; a command that gets no answer in time (no
  // SDL thread runs) is answered with an error. The input is read with read(2) rather than through
  // stdio: a reader waiting for input then holds none of stdio's locks, which the process's exit
  // takes to flush its streams.
  void serve(int fd, std::ostream& out);

 private:
  struct Command {
    std::string line;
    std::function<void(const std::string&)> answer;
  };

  // Posts one line read by serve() and writes its answer.
  void serve_line(const std::string& line, std::ostream& out);

  std::chrono::milliseconds answer_wait_;
  std::mutex mutex_;
  std::deque<Command> queue_;
  std::map<int, _SDL_Joystick*> pads_;  // touched on the SDL thread only
};

}  // namespace zephrik::sdl
