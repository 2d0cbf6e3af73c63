/*
 * Checks the emulated event calls (create, set, reset, wait and close of manual-reset events)
 * against the results the Windows functions of the same names report: within one thread, across
 * threads and across processes. Each test runs in the fixture's settings folder home_. Named
 * events are kept as .event files in its events-<euid> folder, and the same name within one home
 * reaches one shared state. Create and Signalled wrap every creation and zero-timeout poll. Waiter
 * and the synctest process helpers let a test act only once a waiter is really asleep, so wake-ups
 * are tested rather than raced.
 */
#include "platform/sync/event.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <string>
#include <thread>

#include "platform/sync/last_error.h"
#include "sync_test_support.h"

namespace {

// The default name of Create; two creations with it in the same home reach the same event.
constexpr char16_t kName[] = u"HN2007_EventName";

using EventTest = synctest::TempHomeTest;

// Creates an event and returns the handle together with the error code the
// creation left behind.
struct Created {
  // Null when the creation failed.
  HANDLE handle;
  // The error read right after the call: 0 for a new event, ERROR_ALREADY_EXISTS when the name
  // reached an existing one.
  DWORD error;
};
Created Create(BOOL initial, LPCWSTR name = kName) {
  // Seeds the error with a value the calls do not report, so a 0 read afterwards proves the
  // creation cleared it on success rather than leaving an earlier value.
  SetLastError(12345);
  // The second argument TRUE asks for a manual-reset event; FALSE is refused, as
  // BadHandlesAndUnsupportedRequestsFail shows.
  HANDLE h = CreateEventW(nullptr, TRUE, initial, name);
  return {h, GetLastError()};
}

// Polls with a zero timeout, which NewEventStartsAsAskedAndZeroTimeoutOnlyLooks shows leaves the
// state as it was.
bool Signalled(HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

// A named event's state lives in a small file of the settings folder,
// written through a mapping. On a full disk, creating it fails with an
// error; it must not end the process at the first write (SIGBUS).
TEST_F(EventTest, NamedEventOnAFullDiskFailsInsteadOfEndingTheProcess) {
  // Mounts a 64 KiB tmpfs over the settings folder so the disk can be filled; this needs mount
  // rights, hence the skip.
  if (::mount("tmpfs", home_.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  {
    std::ofstream filler(home_ + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    // Writes 4096-byte blocks until a write fails, leaving no room for the event file.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  // Reaching the next lines at all is the check against SIGBUS; the creation must also return no
  // handle and report ERROR_WRITE_FAULT.
  const Created c = Create(TRUE);
  EXPECT_EQ(c.handle, nullptr);
  EXPECT_EQ(c.error, static_cast<DWORD>(ERROR_WRITE_FAULT));
  ::umount2(home_.c_str(), MNT_DETACH);
}

TEST_F(EventTest, NewEventStartsAsAskedAndZeroTimeoutOnlyLooks) {
  // A null and an empty name both give an unnamed event, as the trace's named flag shows; kName
  // gives a named one.
  for (LPCWSTR name : {static_cast<LPCWSTR>(nullptr), u"", kName}) {
    for (BOOL initial : {TRUE, FALSE}) {
      SCOPED_TRACE(testing::Message() << "named=" << (name != nullptr && *name != 0) << " initial=" << initial);
      const Created c = Create(initial, name);
      ASSERT_NE(c.handle, nullptr);
      EXPECT_EQ(c.error, 0u);
      // Three polls in a row all see the initial state, so a zero-timeout wait does not consume
      // the signal.
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(WaitForSingleObject(c.handle, 0), initial ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
      }
      // A real wait behaves alike: signalled returns at once, unsignalled times out after 20 ms.
      EXPECT_EQ(WaitForSingleObject(c.handle, 20), initial ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
      EXPECT_TRUE(CloseHandle(c.handle));
    }
  }
}

TEST_F(EventTest, SetAndResetChangeTheState) {
  const Created c = Create(FALSE);
  ASSERT_NE(c.handle, nullptr);
  EXPECT_TRUE(SetEvent(c.handle));
  // Setting twice and later resetting twice all succeed; the state is a flag, not a count.
  EXPECT_TRUE(SetEvent(c.handle));
  EXPECT_TRUE(Signalled(c.handle));
  EXPECT_TRUE(ResetEvent(c.handle));
  EXPECT_FALSE(Signalled(c.handle));
  EXPECT_TRUE(ResetEvent(c.handle));
  EXPECT_FALSE(Signalled(c.handle));
  CloseHandle(c.handle);
}

TEST_F(EventTest, UnnamedEventsAreIndependent) {
  const Created a = Create(TRUE, nullptr);
  const Created b = Create(TRUE, nullptr);
  ASSERT_NE(a.handle, nullptr);
  ASSERT_NE(b.handle, nullptr);
  // A second unnamed creation reports 0, not ERROR_ALREADY_EXISTS, and resetting a leaves b
  // signalled.
  EXPECT_EQ(b.error, 0u);
  ResetEvent(a.handle);
  EXPECT_FALSE(Signalled(a.handle));
  EXPECT_TRUE(Signalled(b.handle));
  CloseHandle(a.handle);
  CloseHandle(b.handle);
}

TEST_F(EventTest, SecondOpenSharesStateAndKeepsIt) {
  const Created first = Create(TRUE);
  ASSERT_NE(first.handle, nullptr);
  ResetEvent(first.handle);

  const Created second = Create(TRUE);  // asks for signalled: ignored
  ASSERT_NE(second.handle, nullptr);
  // Reaching an existing event gives a valid handle yet reports ERROR_ALREADY_EXISTS, and its
  // state stays reset.
  EXPECT_EQ(second.error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(Signalled(second.handle));

  SetEvent(second.handle);
  // Both handles reach one state: setting through the second shows on the first.
  EXPECT_TRUE(Signalled(first.handle));

  // Another name is another event.
  const Created other = Create(FALSE, u"HN2007_eventname");
  // The name differs only in letter case yet gives a new event, so names are compared
  // case-sensitively.
  EXPECT_EQ(other.error, 0u);
  EXPECT_FALSE(Signalled(other.handle));
  CloseHandle(other.handle);
  CloseHandle(first.handle);
  CloseHandle(second.handle);
}

TEST_F(EventTest, EventLivesWhileAnyHandleIsOpen) {
  const Created a = Create(TRUE);
  ResetEvent(a.handle);
  const Created b = Create(TRUE);
  EXPECT_EQ(b.error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Closing a while b is open keeps the event alive, its reset state included.
  CloseHandle(a.handle);

  const Created c = Create(TRUE);  // b still holds it
  EXPECT_EQ(c.error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(Signalled(c.handle));
  CloseHandle(b.handle);
  CloseHandle(c.handle);

  const Created fresh = Create(TRUE);  // nobody held it: created anew
  EXPECT_EQ(fresh.error, 0u);
  EXPECT_TRUE(Signalled(fresh.handle));
  CloseHandle(fresh.handle);
}

TEST_F(EventTest, SameNameInAnotherHomeIsAnotherEvent) {
  const Created a = Create(TRUE);
  ResetEvent(a.handle);
  // After MakeHome the same name reports 0 and starts signalled, while a keeps its reset state:
  // the event belongs to the settings folder.
  MakeHome();
  const Created b = Create(TRUE);
  EXPECT_EQ(b.error, 0u);
  EXPECT_TRUE(Signalled(b.handle));
  EXPECT_FALSE(Signalled(a.handle));
  CloseHandle(a.handle);
  CloseHandle(b.handle);
}

TEST_F(EventTest, BadHandlesAndUnsupportedRequestsFail) {
  const Created c = Create(TRUE);
  ASSERT_TRUE(CloseHandle(c.handle));
  int made_up = 0;
  // A null handle, a closed handle and a pointer to an ordinary int are each rejected with
  // ERROR_INVALID_HANDLE by wait, set and close.
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), c.handle, static_cast<HANDLE>(&made_up)}) {
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(SetEvent(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ResetEvent(bad));
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  SetLastError(0);
  // An auto-reset event (second argument FALSE) is not supported and fails with
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(CreateEventW(nullptr, FALSE, TRUE, kName), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(EventTest, CreationFailsWhenTheFolderCannotBeUsed) {
  // The user's event folder is taken by a plain file.
  std::ofstream(home_ + "/events-" + std::to_string(geteuid())) << "x";
  // The folder path is a plain file, so the named event has nowhere to go: no handle and
  // ERROR_ACCESS_DENIED.
  const Created blocked = Create(TRUE);
  EXPECT_EQ(blocked.handle, nullptr);
  EXPECT_EQ(blocked.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // An unnamed event needs no folder.
  const Created unnamed = Create(TRUE, nullptr);
  EXPECT_NE(unnamed.handle, nullptr);
  CloseHandle(unnamed.handle);

  // No settings folder at all.
  setenv("QUORVIA_HOME", (home_ + "/events-" + std::to_string(geteuid()) + "/below-a-file").c_str(), 1);
  const Created homeless = Create(TRUE);
  EXPECT_EQ(homeless.handle, nullptr);
  // When the settings folder lies below a plain file, only a nonzero error is required.
  EXPECT_NE(homeless.error, 0u);
}

// Runs a waiter on its own thread and lets the test act once it sleeps.
class Waiter {
 public:
  // The thread starts in the constructor; thread_ is declared after tid_ and result_, so both are
  // initialized before the thread body writes them.
  Waiter(HANDLE h, DWORD ms) : thread_([this, h, ms] {
      // Publishes the kernel thread id that Asleep inspects.
      tid_ = gettid();
      result_ = WaitForSingleObject(h, ms);
    }) {}
  // Spins until the thread has published its id, then reports whether its status shows it asleep.
  // Tests require this before acting, so the wait is already blocking.
  bool Asleep() {
    while (tid_ == 0) std::this_thread::yield();
    return synctest::WaitUntilAsleep(synctest::ThreadStat(tid_));
  }
  // Joins the thread; it must be called before the Waiter is destroyed, since destroying a
  // joinable std::thread ends the program.
  DWORD Result() {
    thread_.join();
    return result_;
  }

 private:
  std::atomic<pid_t> tid_{0};
  DWORD result_ = 12345;
  std::thread thread_;
};

TEST_F(EventTest, WaitingThreadWakesOnSet) {
  // Both an unnamed and a named event must wake a blocked waiter.
  for (LPCWSTR name : {static_cast<LPCWSTR>(nullptr), kName}) {
    const Created c = Create(FALSE, name);
    Waiter waiter(c.handle, INFINITE);
    ASSERT_TRUE(waiter.Asleep());
    SetEvent(c.handle);
    EXPECT_EQ(waiter.Result(), WAIT_OBJECT_0);
    EXPECT_TRUE(Signalled(c.handle));  // waiting does not reset it
    CloseHandle(c.handle);
  }
}

TEST_F(EventTest, SetFollowedAtOnceByResetStillReleasesWaiters) {
  const Created c = Create(FALSE);
  Waiter first(c.handle, 30000);
  Waiter second(c.handle, 30000);
  ASSERT_TRUE(first.Asleep());
  ASSERT_TRUE(second.Asleep());
  SetEvent(c.handle);
  // The reset follows the set at once, before either waiter runs; both must still wake, and the
  // event ends unsignalled.
  ResetEvent(c.handle);
  EXPECT_EQ(first.Result(), WAIT_OBJECT_0);
  EXPECT_EQ(second.Result(), WAIT_OBJECT_0);
  EXPECT_FALSE(Signalled(c.handle));
  CloseHandle(c.handle);
}

TEST_F(EventTest, ClosingAHandleWhileAnotherThreadWaitsOnItIsSafe) {
  const Created waited = Create(FALSE);
  const Created other = Create(FALSE);
  Waiter waiter(waited.handle, INFINITE);
  ASSERT_TRUE(waiter.Asleep());
  // Closing the handle the waiter sleeps on must not end or break its wait.
  CloseHandle(waited.handle);
  SetEvent(other.handle);  // the same named event through another handle
  EXPECT_EQ(waiter.Result(), WAIT_OBJECT_0);
  CloseHandle(other.handle);
}

// ---- across processes ----

TEST_F(EventTest, SecondProcessSeesStateLearnsItExistedAndChangesNothing) {
  for (BOOL state : {TRUE, FALSE}) {
    SCOPED_TRACE(state);
    const Created mine = Create(TRUE);
    ASSERT_NE(mine.handle, nullptr);
    if (!state) ResetEvent(mine.handle);

    const pid_t child = synctest::Spawn([&] {
      const Created theirs = Create(!state);  // asks for the opposite state
      // Distinct exit codes 10 to 12 tell which check failed in the child; Reap gives the parent
      // that code.
      if (theirs.handle == nullptr) return 10;
      if (theirs.error != static_cast<DWORD>(ERROR_ALREADY_EXISTS)) return 11;
      if (Signalled(theirs.handle) != static_cast<bool>(state)) return 12;
      CloseHandle(theirs.handle);
      return 0;
    });
    EXPECT_EQ(synctest::Reap(child), 0);
    // The child's request for the opposite state changed nothing in the parent's view.
    EXPECT_EQ(Signalled(mine.handle), static_cast<bool>(state));
    CloseHandle(mine.handle);
  }
}

TEST_F(EventTest, StateChangesAreSeenByTheOtherProcess) {
  // The pipes order the steps: the child creates and resets, the parent opens and sets, then the
  // child checks.
  synctest::Pipe ready;
  synctest::Pipe go;
  const pid_t child = synctest::Spawn([&] {
    const Created theirs = Create(TRUE);
    ResetEvent(theirs.handle);
    ready.Send();
    go.Receive();  // the parent has set it
    return Signalled(theirs.handle) ? 0 : 1;
  });
  // Waits for the child's ready, so the parent opens only an event that already exists.
  ASSERT_EQ(ready.Receive(), 'x');
  const Created mine = Create(TRUE);
  EXPECT_EQ(mine.error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(Signalled(mine.handle));
  SetEvent(mine.handle);
  go.Send();
  EXPECT_EQ(synctest::Reap(child), 0);
  CloseHandle(mine.handle);
}

TEST_F(EventTest, WaitInOneProcessIsReleasedBySetInAnother) {
  const Created mine = Create(FALSE);
  synctest::Pipe ready;
  const pid_t child = synctest::Spawn([&] {
    const Created theirs = Create(FALSE);
    if (theirs.error != static_cast<DWORD>(ERROR_ALREADY_EXISTS)) return 10;
    ready.Send();
    const DWORD r = WaitForSingleObject(theirs.handle, 30000);
    return r == WAIT_OBJECT_0 ? 0 : 1;
  });
  ASSERT_EQ(ready.Receive(), 'x');
  // Sets only once the child process is asleep in its wait, so the release crosses processes
  // instead of racing the wait's start.
  ASSERT_TRUE(synctest::WaitUntilAsleep(synctest::ProcessStat(child)));
  SetEvent(mine.handle);
  EXPECT_EQ(synctest::Reap(child), 0);
  CloseHandle(mine.handle);
}

TEST_F(EventTest, NextCreationStartsFreshAfterEveryHolderWasKilled) {
  for (BOOL initial : {TRUE, FALSE}) {
    SCOPED_TRACE(initial);
    synctest::Pipe ready;
    const pid_t child = synctest::Spawn([&] {
      // Holds the event with the opposite state, and is killed in the wait.
      const Created theirs = Create(!initial);
      if (initial) ResetEvent(theirs.handle); else SetEvent(theirs.handle);
      Create(!initial);  // a second handle, never closed either
      ready.Send();
      // When initial is TRUE the event is reset and the wait blocks; when it is FALSE the zero
      // wait returns and pause() sleeps. Either way the child is asleep when killed.
      WaitForSingleObject(theirs.handle, initial ? INFINITE : 0);
      pause();
      return 0;
    });
    ASSERT_EQ(ready.Receive(), 'x');
    ASSERT_TRUE(synctest::WaitUntilAsleep(synctest::ProcessStat(child)));
    kill(child, SIGKILL);
    // Reap reports a death by signal as the negated signal number.
    EXPECT_EQ(synctest::Reap(child), -SIGKILL);

    const Created fresh = Create(initial);
    ASSERT_NE(fresh.handle, nullptr);
    // Handles left by the killed child do not keep the event alive: the creation reports 0 and
    // takes the requested initial state.
    EXPECT_EQ(fresh.error, 0u);
    EXPECT_EQ(Signalled(fresh.handle), static_cast<bool>(initial));
    // Usable as ever: set, reset and wait.
    SetEvent(fresh.handle);
    EXPECT_EQ(WaitForSingleObject(fresh.handle, INFINITE), WAIT_OBJECT_0);
    ResetEvent(fresh.handle);
    EXPECT_FALSE(Signalled(fresh.handle));
    CloseHandle(fresh.handle);
  }
}

TEST_F(EventTest, ClosingTheLastHandleRemovesTheEventFile) {
  // Named events live as files in events-<euid> below the settings folder.
  const std::filesystem::path folder = home_ + "/events-" + std::to_string(geteuid());
  auto event_files = [&] {
    int n = 0;
    // Counts entries with the .event extension; the bool adds 0 or 1.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) n += entry.path().extension() == ".event";
    return n;
  };
  const Created a = Create(TRUE);
  const Created b = Create(TRUE);
  // Two handles to one name share one file, which goes only with the last close.
  EXPECT_EQ(event_files(), 1);
  CloseHandle(a.handle);
  EXPECT_EQ(event_files(), 1);
  CloseHandle(b.handle);
  EXPECT_EQ(event_files(), 0);
}

}  // namespace
