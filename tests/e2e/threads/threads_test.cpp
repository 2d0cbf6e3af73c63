// Several toolbars of one process, each in a browser window on a thread of
// its own, sharing what the core library keeps once per process (the link
// cache, the language table, the on/off switch), while a second process
// turns the product off and on. Built with ThreadSanitizer by
// scripts/test --tsan.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "browser/browser_window.h"
#include "browser/page_archive.h"
#include "platform/html/html_document.h"
#include "platform/module/module.h"
#include "platform/registry/registry_api.h"
#include "platform/sync/event.h"
#include "platform/text/convert.h"
#include "platform/ui/message_loop.h"
#include "tests/support/rating_service_process.h"

namespace {

namespace fs = std::filesystem;

constexpr char kLantern[] = "https://search.lantern.example/results?q=harbour+tours";
constexpr char kKestrel[] = "https://www.kestrel.example/search?q=night+trains&start=0";
constexpr int kLanternMarks = 5;
constexpr int kKestrelMarks = 7;

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Sets the product's on/off switch as its menu does in any process: the
// named event every process of the user shares, then the registry value
// that carries the state to the next start.
bool TurnOn(HANDLE event, bool on) {
  if (!(on ? SetEvent(event) : ResetEvent(event))) return false;
  const DWORD value = on ? 0 : 1;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quorvia\\Harbinel\\Toolbar", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const bool written =
      RegSetValueExA(key, "Disable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
      ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

class Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/threads-e2e-XXXXXX";
    folder_ = mkdtemp(pattern);
    fs::create_directories(folder_ + "/home");
    setenv("QUORVIA_HOME", (folder_ + "/home").c_str(), 1);
    std::string error;
    service_ = quorvia_test::RatingServiceProcess::Start(
        folder_, "host,SiteRating\nwww.harbourtours.example,1\nferry.example,3\nold-pier.example,2\n", error);
    ASSERT_NE(service_, nullptr) << error;
    setenv("QUORVIA_RATING_ENDPOINT", service_->Endpoint().c_str(), 1);
    fs::create_directories(folder_ + "/archive");
    std::ofstream(folder_ + "/archive/manifest.txt")
        << kLantern << " " << QUORVIA_SOURCE_DIR << "/data/pages/lantern-results.html\n"
        << kKestrel << " " << QUORVIA_SOURCE_DIR << "/data/pages/kestrel-results.html\n";
    std::string archive_error;
    ASSERT_TRUE(archive_.Load(folder_ + "/archive", &archive_error)) << archive_error;

    host_ = LoadLibraryA((std::string(QUORVIA_OUTPUT_DIR) + "/libQuorviaIE.so").c_str());
    ASSERT_NE(host_, nullptr);
    auto register_server = reinterpret_cast<HRESULT (*)()>(GetProcAddress(host_, "DllRegisterServer"));
    ASSERT_NE(register_server, nullptr);
    ASSERT_EQ(register_server(), S_OK);
  }

  void TearDown() override {
    if (host_ != nullptr) FreeLibrary(host_);
    service_.reset();
    unsetenv("QUORVIA_RATING_ENDPOINT");
    unsetenv("QUORVIA_HOME");
    fs::remove_all(folder_);
  }

  // Opens address in window and returns the marks on the page.
  static int Marks(BrowserWindow& window, const char* address, std::string* error) {
    if (!window.Browser()->Open(quorvia::Utf8ToUtf16(address), error)) return -1;
    quorvia::ui::PumpUntilIdle();
    std::string markup;
    quorvia::SerializeHtmlDocument(window.Browser()->Document(), &markup);
    return Count(markup, "class=\"qvh-icon\"");
  }

  std::string folder_;
  std::unique_ptr<quorvia_test::RatingServiceProcess> service_;
  PageArchive archive_;
  HMODULE host_ = nullptr;
};

TEST_F(Threads, ToolbarsOnSeveralThreadsWhileAnotherProcessTurnsTheProductOffAndOn) {
  // The other process: forked before any thread of this one starts, it
  // turns the product off and on, and leaves it on.
  const pid_t toggler = fork();
  if (toggler == 0) {
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, u"HN2007_EventName");
    bool switched = event != nullptr;
    for (int i = 0; switched && i < 200; ++i) {
      switched = TurnOn(event, i % 2 != 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    _exit(switched && TurnOn(event, true) ? 0 : 1);
  }
  ASSERT_GT(toggler, 0);

  constexpr int kThreads = 4;
  constexpr int kPages = 6;
  std::mutex mutex;
  std::vector<std::string> problems;
  std::atomic<int> marked{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto report = [&](const std::string& problem) {
        const std::lock_guard<std::mutex> lock(mutex);
        problems.push_back("thread " + std::to_string(t) + ": " + problem);
      };
      BrowserWindow window(&archive_);
      if (!window.Create() || window.Toolbars().size() != 1) return report("no toolbar");
      for (int p = 0; p < kPages; ++p) {
        const bool lantern = (t + p) % 2 == 0;
        std::string error;
        const int marks = Marks(window, lantern ? kLantern : kKestrel, &error);
        // The switch is read once per page: a page is marked whole or not
        // at all.
        const int whole = lantern ? kLanternMarks : kKestrelMarks;
        if (marks != 0 && marks != whole) report("page " + std::to_string(p) + " has " + std::to_string(marks) + " marks " + error);
        if (marks == whole) ++marked;
      }
      window.Close();
    });
  }
  for (std::thread& thread : threads) thread.join();
  int status = 0;
  ASSERT_EQ(waitpid(toggler, &status, 0), toggler);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process could not turn the switch";
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);

  // The product is on again: a new window on this thread marks its page,
  // and the link cache, shared by every toolbar, spares it the link request.
  BrowserWindow window(&archive_);
  ASSERT_TRUE(window.Create());
  const std::size_t before = service_->LoggedRequests().size();
  std::string error;
  HANDLE shared = CreateEventW(nullptr, TRUE, TRUE, u"HN2007_EventName");
  const bool on = shared != nullptr && WaitForSingleObject(shared, 0) == WAIT_OBJECT_0;
  if (shared != nullptr) CloseHandle(shared);
  EXPECT_TRUE(on) << "the product is off after the other process turned it on";
  EXPECT_EQ(Marks(window, kKestrel, &error), kKestrelMarks)
      << error << ::testing::PrintToString(window.Messages());
  if (marked.load() > 0) {
    ASSERT_TRUE(service_->WaitForLoggedRequests(before + 1));
    EXPECT_LE(service_->LoggedRequests().size(), before + 2);
  }
  window.Close();
}

}  // namespace
