// The real Qt shell, with a window whose first document calls the shell while it is still being
// parsed: an event listener and a command of the program's handler. The document's one image comes
// from a loopback server of this program's that answers it only once the document has said that
// both calls were answered, or some seconds after the shell answered them, so the first load is
// always still underway when the answers go out. Ends with status 0 when the answers reached the
// document and its load then finished; 1 when the document never said so, or was told something
// else; 3 when the image did not hold the load back, so that the run shows nothing.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "core/shell/app.hpp"
#include "qt/qt_backend.hpp"
#include "unit/context/context_fixtures.hpp"

namespace zephrik {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long the image stays held after the shell answered the document's first calls: far longer
// than an answer takes to reach a document that is there to take it.
constexpr auto k_held_after_answer = 3s;
// How long the web engine may take to start and the document to make its first calls.
constexpr auto k_start_limit = 60s;
// How long the document has to say that its first calls were answered, from their answers.
constexpr auto k_report_limit = 20s;

constexpr std::string_view k_version_answer = "9.8.7-first-load";

// The page: its script runs as it is parsed, before the image below it has even been asked for,
// and its load event waits for that image.
std::string page_markup(int image_port) {
  return R"(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<title>first load</title>
<script>
  function report(what) { return __BRIDGE__.core.invoke('first_answers', what); }
  Promise.all([__BRIDGE__.event.listen('first-load', function () {}), __BRIDGE__.core.invoke('app_version')])
    .then(function (answers) {
      return report({ listening: typeof answers[0] === 'function', version: answers[1],
                      readyState: document.readyState });
    }, function (e) { return report({ refused: String(e) }); });
</script>
</head>
<body><img alt="" src="http://127.0.0.1:)" +
         std::to_string(image_port) + R"(/held.svg"></body>
</html>
)";
}

// A loopback HTTP server for the page's image: every request is held unanswered until release(),
// and answered at once from then on. Its thread runs until the process ends.
class HeldImage {
 public:
  HeldImage() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
      std::perror("the image server cannot start");
      std::exit(2);
    }
    port_ = ntohs(addr.sin_port);
    std::thread([this] { serve(); }).detach();
  }

  int port() const { return port_; }

  void release() {
    {
      std::lock_guard lock(mutex_);
      if (released_) return;
      released_ = true;
    }
    [[maybe_unused]] auto n = ::write(wake_[1], "x", 1);
  }

  // Whether the image has been asked for so far.
  bool requested() const {
    std::lock_guard lock(mutex_);
    return requests_ > 0;
  }

 private:
  struct Client {
    int fd;
    std::string read;
    bool asked = false;  // its request's head has come in full
  };

  void serve() {
    std::vector<Client> clients;
    for (;;) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      for (const auto& c : clients) fds.push_back({c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[1].revents) {
        char drained[8];
        [[maybe_unused]] auto n = ::read(wake_[0], drained, sizeof drained);
      }
      for (std::size_t i = 0; i < clients.size(); ++i) {
        if (!fds[2 + i].revents) continue;
        char chunk[4096];
        auto n = ::read(clients[i].fd, chunk, sizeof chunk);
        if (n <= 0) {
          ::close(clients[i].fd);
          clients[i].fd = -1;
          continue;
        }
        clients[i].read.append(chunk, static_cast<std::size_t>(n));
        if (!clients[i].asked && clients[i].read.find("\r\n\r\n") != std::string::npos) {
          clients[i].asked = true;
          std::lock_guard lock(mutex_);
          ++requests_;
        }
      }
      if (fds[0].revents & POLLIN) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) clients.push_back({fd, {}});
      }
      bool released;
      {
        std::lock_guard lock(mutex_);
        released = released_;
      }
      for (auto& c : clients) {
        if (c.fd < 0 || !c.asked || !released) continue;
        answer(c.fd);
        ::close(c.fd);
        c.fd = -1;
      }
      std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
    }
  }

  static void answer(int fd) {
    static constexpr std::string_view body = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>)";
    std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: image/svg+xml\r\nCache-Control: no-store\r\n"
        "Connection: close\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
    for (std::size_t sent = 0; sent < reply.size();) {
      auto n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  bool released_ = false;
  int requests_ = 0;
};

// What happened when, from the program's start; the main thread writes it, the referee reads it.
struct Record {
  std::mutex mutex;
  std::condition_variable changed;
  const Clock::time_point start = Clock::now();
  std::optional<Clock::time_point> first_answered;  // the shell answered the document's first calls
  std::optional<Clock::time_point> reported;        // the document said what it was answered
  std::optional<Clock::time_point> loaded;          // the first load finished: the setup step ran
  nlohmann::json report;

  std::string seconds(const std::optional<Clock::time_point>& at) const {
    if (!at) return "never";
    char text[32];
    std::snprintf(text, sizeof text, "at %.2f s", std::chrono::duration<double>(*at - start).count());
    return text;
  }

  std::string timeline() const {
    return "the first calls were answered " + seconds(first_answered) + ", the document said so " + seconds(reported) +
           ", the first load finished " + seconds(loaded);
  }
};

}  // namespace
}  // namespace zephrik

int main() {
  using namespace zephrik;
  HeldImage image;
  testing::FixtureFiles files;
  files.add("/index.html", page_markup(image.port()));

  auto backend = qt::make_backend();
  Record record;
  bool ended = false;  // main thread only

  // The verdict, once the document has reported and its first load has finished.
  auto judge = [&] {
    std::lock_guard lock(record.mutex);
    if (ended || !record.reported || !record.loaded) return;
    ended = true;
    const auto& r = record.report;
    std::fprintf(stderr, "%s; the document was told %s\n", record.timeline().c_str(), r.dump().c_str());
    const bool answered = r.value("listening", false) && r.value("version", "") == k_version_answer;
    const bool held = image.requested() && record.first_answered && *record.first_answered < *record.loaded;
    if (answered && !held) {
      std::fprintf(stderr, "but the page's image did not hold its first load back, so the run shows nothing\n");
      return backend->quit(3);
    }
    backend->quit(answered ? 0 : 1);
  };

  shell::AppBuilder builder;
  builder.invoke_handler([&](bridge::BridgeRequest& req) {
    if (req.command == "app_version") {
      req.responder.resolve(std::string(k_version_answer));
      std::lock_guard lock(record.mutex);
      record.first_answered = Clock::now();
      record.changed.notify_all();
      return true;
    }
    if (req.command == "first_answers") {
      req.responder.resolve(nullptr);
      {
        std::lock_guard lock(record.mutex);
        record.reported = Clock::now();
        record.report = req.args;
        record.changed.notify_all();
      }
      judge();
      return true;
    }
    return false;
  });
  // The shell runs the setup step once its windows are made, that is once the first load has finished.
  builder.setup([&](shell::App&) -> Result<void> {
    {
      std::lock_guard lock(record.mutex);
      record.loaded = Clock::now();
    }
    judge();
    return {};
  });

  // The referee lets the image go once the document has reported, or some seconds after its first
  // calls were answered; and ends the run when the document has not reported in time.
  std::thread([&] {
    std::unique_lock lock(record.mutex);
    const bool called = record.changed.wait_until(lock, record.start + k_start_limit,
                                                  [&] { return record.first_answered || record.reported; });
    if (record.first_answered)
      record.changed.wait_until(lock, *record.first_answered + k_held_after_answer, [&] { return !!record.reported; });
    image.release();
    if (called && (record.reported || record.changed.wait_until(lock, *record.first_answered + k_report_limit,
                                                                [&] { return !!record.reported; })))
      return;
    std::fprintf(stderr, "the document never said that its first calls were answered: %s\n", record.timeline().c_str());
    lock.unlock();
    if (!backend->post([&] { backend->quit(1); })) std::_Exit(1);
  }).detach();

  // The run ends the process itself with the loop's status.
  auto ran = builder.run(build_app_context(files.table()), *backend);
  std::fprintf(stderr, "the application could not be built: %s\n", ran.error().text.c_str());
  return 2;
}
