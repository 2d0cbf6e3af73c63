#include "browser/chromium/devtools.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace quorvia::chromium {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kEnded[] = "Chromium ended";

std::string Duration(int milliseconds) {
  if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
  return std::to_string(milliseconds) + " ms";
}

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

std::string DescribeExit(int status) {
  if (WIFSIGNALED(status)) return "Chromium ended (signal " + std::to_string(WTERMSIG(status)) + ")";
  if (WIFEXITED(status)) return "Chromium ended (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  return "Chromium ended";
}

// The last line of a text file that is not empty.
std::string LastLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

}  // namespace

const Json& Member(const Json& j, const char* key) {
  static const Json none;
  if (!j.is_object()) return none;
  auto found = j.find(key);
  return found == j.end() ? none : *found;
}

std::string ToText(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string Text(const Json& j, const char* key) {
  const Json& member = Member(j, key);
  return member.is_string() ? member.get<std::string>() : std::string();
}

std::shared_ptr<DevTools> DevTools::Launch(std::string* error) {
  // A write to a Chromium that has just ended must fail, not stop us.
  signal(SIGPIPE, SIG_IGN);

  const char* program = getenv("QUORVIA_CHROMIUM");
  if (program == nullptr || *program == '\0') program = "chromium";
  const char* tmp = getenv("TMPDIR");
  std::string profile = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quorvia-chromium-XXXXXX";
  if (mkdtemp(profile.data()) == nullptr) {
    *error = "cannot make a profile folder for Chromium: " + std::string(std::strerror(errno));
    return nullptr;
  }

  std::vector<std::string> args = {
      program,
      "--headless=new",
      "--remote-debugging-pipe",
      "--user-data-dir=" + profile,
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-gpu",
      "--disable-extensions",
      "--disable-sync",
      "--disable-background-networking",
      "--disable-component-update",
      "--mute-audio",
      "--hide-scrollbars",
      // Inner frames of other sites stay in the page's process, so that
      // one page session sees every frame of the page.
      "--disable-site-isolation-trials",
      "--disable-features=IsolateOrigins,site-per-process,Translate,MediaRouter",
      "--window-size=1024,768",
  };
  // Chromium refuses to run its sandbox as root.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back("about:blank");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int commands[2];   // we write [1], Chromium reads [0] as fd 3
  int answers[2];    // Chromium writes [1] as fd 4, we read [0]
  if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) {
    *error = "cannot make pipes for Chromium: " + std::string(std::strerror(errno));
    std::filesystem::remove_all(profile);
    return nullptr;
  }
  const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  // Chromium's own messages, for the reason when it does not start.
  const std::string log_path = profile + "/chromium.log";
  const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

  pid_t pid = fork();
  if (pid == 0) {
    // The child: only calls that are safe after fork, then exec. The two
    // pipe ends move above 4 first, so that neither is closed by placing
    // the other; dup2 leaves the copies open across exec.
    const int read_end = fcntl(commands[0], F_DUPFD, 10);
    const int write_end = fcntl(answers[1], F_DUPFD, 10);
    if (read_end < 0 || write_end < 0 || dup2(read_end, 3) < 0 || dup2(write_end, 4) < 0) _exit(127);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
    }
    if (log >= 0) dup2(log, 2);
    setpgid(0, 0);  // its helper processes end with it
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(commands[0]);
  close(answers[1]);
  if (devnull >= 0) close(devnull);
  if (log >= 0) close(log);
  if (pid < 0) {
    *error = "cannot start Chromium: " + std::string(std::strerror(errno));
    close(commands[1]);
    close(answers[0]);
    std::filesystem::remove_all(profile);
    return nullptr;
  }

  std::shared_ptr<DevTools> devtools(new DevTools());
  devtools->pid_ = pid;
  devtools->to_chromium_ = commands[1];
  devtools->from_chromium_ = answers[0];
  devtools->profile_ = profile;
  devtools->alive_ = true;

  // The first answer tells that Chromium runs and speaks the protocol; a
  // missing program shows here as the child's exit status 127.
  CallResult version = devtools->Call("Browser.getVersion", Json::object(), {}, 30000);
  if (!version.ok) {
    *error = "Chromium (" + std::string(program) + ") did not start: " + version.error;
    const std::string said = LastLine(log_path);
    if (!said.empty()) *error += ": " + said;
    if (devtools->exit_code_ == 127) {  // exec failed: no such program
      *error = "cannot run " + std::string(program) + " (install Debian's chromium, or set QUORVIA_CHROMIUM)";
    }
    devtools->Close();
    return nullptr;
  }
  return devtools;
}

DevTools::~DevTools() { Close(); }

bool DevTools::Write(const std::string& message) {
  std::string framed = message;
  framed.push_back('\0');
  std::size_t done = 0;
  while (done < framed.size()) {
    ssize_t n = write(to_chromium_, framed.data() + done, framed.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      MarkDead("cannot write to Chromium: " + std::string(std::strerror(errno)));
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void DevTools::Send(const std::string& method, const Json& params, const std::string& session) {
  if (!alive_) return;
  Json message = {{"id", next_id_++}, {"method", method}, {"params", params}};
  if (!session.empty()) message["sessionId"] = session;
  Write(ToText(message));
}

CallResult DevTools::Call(const std::string& method, const Json& params, const std::string& session,
                          int timeout_ms) {
  CallResult result;
  if (!alive_) {
    result.error = death_reason_;
    return result;
  }
  const int id = next_id_++;
  Json message = {{"id", id}, {"method", method}, {"params", params}};
  if (!session.empty()) message["sessionId"] = session;
  if (!Write(ToText(message))) {
    result.error = death_reason_;
    return result;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  Json answer;
  bool answered = false;
  awaited_session_ = session;
  while (!answered) {
    const int left = MillisecondsLeft(deadline);
    if (left == 0) {
      // A Chromium that does not answer is of no more use: end it, so that
      // every later call fails at once instead of waiting again.
      if (pid_ > 0) kill(-pid_, SIGKILL);
      MarkDead("Chromium did not answer " + method + " within " + Duration(timeout_ms));
      result.error = death_reason_;
      return result;
    }
    if (!ReadOnce(left, id, &answer, &answered)) {
      result.error = death_reason_;
      return result;
    }
  }
  ++round_trips_;
  if (answer.contains("error")) {
    result.error = Text(Member(answer, "error"), "message");
    if (result.error.empty()) result.error = "error";
    return result;
  }
  result.ok = true;
  result.result = Member(answer, "result");
  return result;
}

bool DevTools::Pump(int timeout_ms) {
  if (!alive_) return false;
  Json unused;
  bool answered = false;
  return ReadOnce(timeout_ms, 0, &unused, &answered);
}

bool DevTools::ReadOnce(int timeout_ms, int awaited, Json* answer, bool* answered) {
  pollfd fd{from_chromium_, POLLIN, 0};
  int ready = poll(&fd, 1, timeout_ms);
  if (ready < 0 && errno != EINTR) {
    MarkDead("cannot read from Chromium: " + std::string(std::strerror(errno)));
    return false;
  }
  if (ready <= 0) return true;
  char chunk[65536];
  ssize_t n = read(from_chromium_, chunk, sizeof chunk);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) {
    MarkDead(kEnded);
    return false;
  }
  buffer_.append(chunk, static_cast<std::size_t>(n));
  std::size_t start = 0;
  for (std::size_t end = buffer_.find('\0'); end != std::string::npos; end = buffer_.find('\0', start)) {
    Json message = Json::parse(buffer_.begin() + static_cast<std::ptrdiff_t>(start),
                               buffer_.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
    start = end + 1;
    if (!message.is_discarded()) Dispatch(std::move(message), awaited, answer, answered);
  }
  buffer_.erase(0, start);
  return true;
}

void DevTools::Dispatch(Json message, int awaited, Json* answer, bool* answered) {
  if (message.contains("id")) {
    // Answers to commands sent with Send, and late answers, are dropped.
    if (message["id"].is_number_integer() && message["id"].get<int>() == awaited) {
      *answer = std::move(message);
      *answered = true;
    }
    return;
  }
  if (!message.contains("method")) return;
  // A page that crashes answers nothing more: the call waiting on it ends.
  if (!awaited_session_.empty() && Text(message, "sessionId") == awaited_session_ &&
      (Text(message, "method") == "Inspector.targetCrashed" || Text(message, "method") == "Inspector.detached")) {
    *answer = {{"error", {{"message", "the page's renderer crashed"}}}};
    *answered = true;
  }
  auto handler = handlers_.find(Text(message, "sessionId"));
  if (handler == handlers_.end()) return;
  // The handler may remove itself: call a copy.
  auto call = handler->second;
  call(message);
}

void DevTools::SetEventHandler(const std::string& session, std::function<void(const Json&)> handler) {
  handlers_[session] = std::move(handler);
}

void DevTools::RemoveEventHandler(const std::string& session) { handlers_.erase(session); }

void DevTools::MarkDead(const std::string& reason) {
  if (!alive_) return;
  alive_ = false;
  death_reason_ = reason;
  // Its helper processes go with it; the exit status says more than a
  // closed pipe.
  if (pid_ > 0) {
    kill(-pid_, SIGKILL);
    int status = 0;
    for (int i = 0; i < 20; ++i) {
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        // A closed pipe says only that it ended; its exit status says how.
        if (reason == kEnded) death_reason_ = DescribeExit(status);
        if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
        pid_ = -1;
        break;
      }
      if (done < 0) break;
      usleep(10000);
    }
  }
}

void DevTools::Close() {
  if (alive_) {
    Send("Browser.close", Json::object());
    alive_ = false;
    death_reason_ = "Chromium was closed";
  }
  if (to_chromium_ >= 0) close(to_chromium_);
  to_chromium_ = -1;
  if (pid_ > 0) {
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 300 && !ended; ++i) {
      ended = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!ended) usleep(10000);
    }
    if (!ended) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  if (from_chromium_ >= 0) close(from_chromium_);
  from_chromium_ = -1;
  if (!profile_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(profile_, ignored);
    profile_.clear();
  }
}

}  // namespace quorvia::chromium
