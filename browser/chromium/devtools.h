// A headless Chromium and the DevTools protocol spoken with it over two
// pipes (--remote-debugging-pipe): we write commands to the process's file
// descriptor 3 and read answers and events from its descriptor 4, each
// message a JSON text ended by a NUL byte.
//
// Every call is bounded by a time-out. A Chromium that does not answer in
// time is killed, and one that has ended (killed, crashed) makes every later
// call fail at once with the reason: nothing that talks to it can hang.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvia::chromium {

using Json = nlohmann::json;

// A member of a JSON object; null when j is no object or has no such
// member. Reading a message through these never throws, whatever came.
const Json& Member(const Json& j, const char* key);
// A string member; empty when it is missing or not a string.
std::string Text(const Json& j, const char* key);

// The JSON text of j; bytes of its strings that are not UTF-8 become
// U+FFFD instead of failing.
std::string ToText(const Json& j);

// How long one protocol call may take before Chromium counts as hung.
constexpr int kCallTimeoutMs = 10000;

struct CallResult {
  bool ok = false;
  Json result;        // the "result" object of the answer
  std::string error;  // the protocol's error message, or why there was no answer
};

class DevTools {
 public:
  // Starts Chromium (the program named by $QUORVIA_CHROMIUM, else
  // "chromium" on the PATH) headless with a profile folder of its own.
  // Null with the reason in *error when it cannot be started or does not
  // answer.
  static std::shared_ptr<DevTools> Launch(std::string* error);
  ~DevTools();
  DevTools(const DevTools&) = delete;
  DevTools& operator=(const DevTools&) = delete;

  // Sends a command (to a page session when session is not empty) and
  // waits for its answer; events read meanwhile go to their handlers.
  CallResult Call(const std::string& method, const Json& params, const std::string& session = {},
                  int timeout_ms = kCallTimeoutMs);
  // Sends a command without waiting for its answer (for answers to events,
  // made from inside an event handler).
  void Send(const std::string& method, const Json& params, const std::string& session = {});
  // Reads what Chromium has sent within timeout_ms and hands the events to
  // their handlers. False when Chromium has gone.
  bool Pump(int timeout_ms);

  // Events of a page session (or, for the empty name, of the browser) go
  // to its handler, in the order they arrive.
  void SetEventHandler(const std::string& session, std::function<void(const Json&)> handler);
  void RemoveEventHandler(const std::string& session);

  bool Alive() const { return alive_; }
  // Why Chromium is gone ("Chromium ended (signal 9)", ...).
  const std::string& DeathReason() const { return death_reason_; }
  pid_t Pid() const { return pid_; }
  // Commands answered so far (every Call is one round trip).
  std::uint64_t RoundTrips() const { return round_trips_; }

  // Asks Chromium to close, kills it when it does not end within a few
  // seconds, and removes its profile folder.
  void Close();

 private:
  DevTools() = default;
  bool Write(const std::string& message);
  // Reads once (waiting up to timeout_ms) and dispatches whole messages;
  // the answer to `awaited` (when it came) is stored in *answer.
  bool ReadOnce(int timeout_ms, int awaited, Json* answer, bool* answered);
  void Dispatch(Json message, int awaited, Json* answer, bool* answered);
  void MarkDead(const std::string& reason);

  pid_t pid_ = -1;
  int to_chromium_ = -1;
  int from_chromium_ = -1;
  std::string profile_;
  std::string buffer_;
  int next_id_ = 1;
  std::string awaited_session_;  // the session of the call waiting for its answer
  bool alive_ = false;
  std::string death_reason_;
  int exit_code_ = -1;  // its exit status, once it has exited
  std::uint64_t round_trips_ = 0;
  std::map<std::string, std::function<void(const Json&)>> handlers_;
};

}  // namespace quorvia::chromium
