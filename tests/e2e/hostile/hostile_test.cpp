// Hostile pages and broken local files, each run by the real browser
// program with the toolbar installed in a folder of its own, against the
// reference rating service. Every case opens the hostile page (or the
// product with a broken file) and then an ordinary result page, so that the
// second page shows whether the browser and the toolbar are still usable.
// A case must end in bounded time and memory; its outcome, the first page's
// marks and rating requests, time and peak memory go into a table (printed,
// and written to hostile-cases.md in the test folder). Rerun with
//   build/tests/e2e_hostile_test
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/convert.h"
#include "tests/support/page_probe.h"
#include "tests/support/rating_service_process.h"
#include "tests/support/result_pages.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvia_test;

// The address the hostile page is filed under in the archive and opened first, unless a case files
// its page under an address of its own and opens that.
constexpr char kResultsAddress[] = "https://www.kestrel.example/search?q=hostile";
// What any case may take at most.
constexpr auto kTimeLimit = std::chrono::seconds(120);
// 2 GiB in kilobytes, the unit of ru_maxrss that Browse reads; a run whose peak resident memory is
// above it fails its case.
constexpr long kMemoryLimitKb = 2L * 1024 * 1024;

// The ordinary result page opened after every case.
std::string KestrelAddress() { return quorvia::Utf16ToUtf8(FindResultPage("kestrel").url); }

// Reserves the whole size first, so there is one allocation; for example Repeat("<div>", 100000)
// gives 500,000 bytes.
std::string Repeat(const std::string& text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// A Kestrel result page: the result links given, inside whatever markup.
std::string ResultPage(const std::string& results, const std::string& before = "", const std::string& after = "") {
  // before and after go inside the body but outside the results container, so a case can wrap the
  // links in filler or deep nesting.
  return "<!DOCTYPE html><html><head><title>hostile - Kestrel Search</title></head><body>" + before +
         "<div id=\"kr-results\">" + results + "</div>" + after + "</body></html>";
}

// href and text are put in as given, without escaping, so a case can place quotes or markup inside
// the attribute or the link on purpose.
std::string Result(const std::string& href, const std::string& text = "a result") {
  return "<h3><a class=\"kr-result\" href=\"" + href + "\">" + text + "</a></h3>\n";
}

// The files one case works with.
struct CaseFiles {
  fs::path install;  // a copy of the product: libraries, config.xml, language documents
  fs::path home;     // its settings store
  fs::path archive;  // pages by address (manifest.txt)

  // The file name is the number of entries already in the archive folder, manifest.txt included
  // once it exists, so each call gets a new name; the manifest line is appended, so earlier pages
  // stay filed.
  void AddPage(const std::string& address, const std::string& bytes) const {
    const fs::path file = archive / ("page" + std::to_string(std::distance(fs::directory_iterator(archive),
                                                                             fs::directory_iterator())) + ".html");
    // The unnamed stream closes at the end of this statement, so the page is on disk before the
    // manifest names it.
    std::ofstream(file, std::ios::binary) << bytes;
    std::ofstream(archive / "manifest.txt", std::ios::app) << address << " " << file.string() << "\n";
  }
  // Replaces a file of the installation whole; an empty string leaves an empty file.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(install / name, std::ios::binary | std::ios::trunc) << bytes;
  }
};

// What one run of the browser left.
struct BrowserRun {
  // A program ended by a signal gets 128 plus the signal number from Browse.
  int exit = -1;          // the program's status; -1 when it had to be killed
  double seconds = 0;
  long peak_kb = 0;       // the program's peak resident memory
  // One row per line of the report file, split on tabs; row 0 is the first page, row 1 the
  // ordinary one.
  std::vector<std::vector<std::string>> report;  // per page: the report's fields
  fs::path saved;         // the first page as saved after marking
  std::string errors;     // the program's standard error

  // Marked links on page n (0 the hostile page, 1 the ordinary one); -1
  // when the page has no report line.
  int Marks(std::size_t n) const { return n < report.size() && report[n].size() > 4 ? std::stoi(report[n][4]) : -1; }
  // Rating requests for page n, from field 3 as Marks reads field 4; -1 when the row is missing or
  // too short. std::stoi throws if the field is not a number.
  int Requests(std::size_t n) const {
    return n < report.size() && report[n].size() > 3 ? std::stoi(report[n][3]) : -1;
  }
};

// Brace initialisation in the tests fills these fields in declaration order, so the order of the
// members matters.
struct Case {
  const char* name;
  // Writes the hostile page (at kResultsAddress unless it adds its own)
  // and changes the installation.
  std::function<void(const CaseFiles&)> prepare;
  // The address opened first.
  std::string address = kResultsAddress;
  // Marked links the first page must show (-1: not checked).
  int marks = -1;
  // Whether the product still works: the ordinary page after it is marked.
  bool product_works = true;
  // Further checks on the run; the empty string when all hold.
  std::function<std::string(const BrowserRun&, const CaseFiles&)> check = nullptr;
  // What the user sees, for the table.
  const char* outcome = "";
};

// Suite state lives in static pointers, made in SetUpTestSuite and freed in TearDownTestSuite, so
// both tests share one rating service and one results table.
class HostileInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the folder name keeps two runs at the same time apart.
    root_ = new fs::path(fs::temp_directory_path() / ("quorvia-hostile-" + std::to_string(::getpid())));
    fs::create_directories(*root_ / "service");
    std::string error;
    // The service rates two hosts, the ones the page cases link to; release hands ownership to
    // service_, deleted in TearDownTestSuite.
    service_ = RatingServiceProcess::Start((*root_ / "service").string(),
                                           "host,SiteRating\nwww.harbourtours.example,1\nferry.example,2\n", error)
                   .release();
    // On failure this ends the setup before the endpoint variable is set; browsers started later
    // find the service through that variable.
    ASSERT_NE(service_, nullptr) << error;
    ::setenv("QUORVIA_RATING_ENDPOINT", service_->Endpoint().c_str(), 1);
    table_ = new std::vector<std::string>();
  }

  static void TearDownTestSuite() {
    std::ostringstream out;
    // The header's six columns match the six cells each row from Check has.
    out << "| Case | Outcome | Result | Marks, requests | Seconds | Peak memory (MB) |\n|---|---|---|---|---|---|\n";
    for (const std::string& row : *table_) out << row << "\n";
    std::cout << "\n" << out.str();
    // Written relative to the working directory, the test folder when the test is run from there.
    std::ofstream("hostile-cases.md") << out.str();
    delete table_;
    delete service_;
    ::unsetenv("QUORVIA_RATING_ENDPOINT");
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::error_code ignored;
    fs::remove_all(*root_, ignored);
    delete root_;
  }

  // A fresh copy of the product, registered in a store of its own, with
  // the ordinary result page in the archive.
  static CaseFiles Install(const std::string& name) {
    // Each case gets three folders of its own under root, named by the caller.
    CaseFiles setup{*root_ / name / "install", *root_ / name / "home", *root_ / name / "archive"};
    fs::create_directories(setup.install);
    fs::create_directories(setup.home);
    fs::create_directories(setup.archive);
    // QUORVIA_TEST_BIN, when set, takes the place of the build output folder as the source of the
    // product's files.
    const fs::path bin = std::getenv("QUORVIA_TEST_BIN") ? std::getenv("QUORVIA_TEST_BIN") : QUORVIA_OUTPUT_DIR;
    for (const char* file : {"libQuorviaIE.so", "libHarbCore.so", "libHarbRes.so", "libQuorviaPlatform.so",
                             "config.xml", "English.xml", "Deutsch.xml", "quorvia-browser"}) {
      // copy_file with default options throws if the target exists, so every case needs a new
      // folder name.
      fs::copy_file(bin / file, setup.install / file);
    }
    // Registering with --home writes the toolbar into this case's own settings store only.
    const int registered = RunQuietly({(setup.install / "quorvia-browser").string(), "--home", setup.home.string(),
                                       "register"});
    EXPECT_EQ(registered, 0) << name;
    // Every archive starts with the ordinary result page, so Browse can open it second.
    setup.AddPage(KestrelAddress(), ReadText(FindResultPage("kestrel").path));
    return setup;
  }

  // Output goes to files under root, overwritten each call; the result is the exit status, or -1
  // if the spawn or the wait failed or the program died of a signal.
  static int RunQuietly(const std::vector<std::string>& args) {
    const pid_t pid = Spawn(args, -1, *root_ / "quiet.out", *root_ / "quiet.err");
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Opens the case's page, then the ordinary result page.
  static BrowserRun Browse(const CaseFiles& setup, const std::string& address) {
    // The case's folder, parent of the archive, holds the report, saved pages and output files.
    const fs::path work = setup.archive.parent_path();
    const fs::path saved = work / "saved";
    fs::create_directories(saved);
    BrowserRun run;
    const auto started = std::chrono::steady_clock::now();
    // The case's address comes before the ordinary page, so report row 0 and the "01-" saved page
    // belong to the case.
    const pid_t pid = Spawn({(setup.install / "quorvia-browser").string(), "--home", setup.home.string(), "--archive",
                             setup.archive.string(), "--report", (work / "report.tsv").string(), "--save-each",
                             saved.string(), address, KestrelAddress()},
                            -1, work / "browser.out", work / "browser.err");
    // Nothing started: exit stays -1 and the report empty, which Check counts as a failure.
    if (pid < 0) return run;
    int status = 0;
    rusage usage{};
    for (;;) {
      // Polling with WNOHANG every 5 ms lets the time limit be enforced; usage is only filled in
      // when the child is reaped.
      const pid_t done = wait4(pid, &status, WNOHANG, &usage);
      if (done == pid) {
        run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      // Past 120 s the program is killed and reaped with a blocking wait so usage still holds its
      // peak; exit stays -1.
      if (std::chrono::steady_clock::now() - started > kTimeLimit) {
        ::kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // On Linux ru_maxrss is in kilobytes, the peak of the reaped child only.
    run.peak_kb = usage.ru_maxrss;
    std::istringstream lines(ReadText(work / "report.tsv"));
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
      run.report.push_back(fields);
    }
    for (const auto& entry : fs::directory_iterator(saved)) {
      // A prefix test: rfind at position 0 equals 0 only when the name starts with "01-"; if
      // several match, the last one listed wins.
      if (entry.path().filename().string().rfind("01-", 0) == 0 && entry.path().extension() == ".html") {
        run.saved = entry.path();
      }
    }
    run.errors = ReadText(work / "browser.err");
    return run;
  }

  static void Check(const Case& c) {
    SCOPED_TRACE(c.name);
    // The folder is named by the number of table rows; each case adds one row, skipped or not, so
    // the next case gets a new number, in both tests.
    const CaseFiles setup = Install(std::to_string(table_->size()));
    // The page is made in a child process: a child started later inherits
    // the peak memory of its parent, which would then count the test's own
    // large strings.
    const pid_t maker = fork();
    // The child makes the files and leaves with _exit, which skips destructors and the exit
    // handlers it inherited from the test process.
    if (maker == 0) {
      c.prepare(setup);
      _exit(0);
    }
    int made = 0;
    ASSERT_EQ(waitpid(maker, &made, 0), maker);
    // A prepare that throws ends the child abnormally, and this assertion stops the case before
    // any browser run.
    ASSERT_TRUE(WIFEXITED(made) && WEXITSTATUS(made) == 0);
    // A prepare that cannot set up its conditions writes its reason to "skipped" in the case
    // folder; the row then has empty measurement cells and the browser is not run.
    if (const std::string why = ReadText(setup.archive.parent_path() / "skipped"); !why.empty()) {
      table_->push_back(std::string("| ") + c.name + " | " + c.outcome + " | skipped: " + why + " | | | |");
      return;
    }
    const BrowserRun run = Browse(setup, c.address);
    // The number of results on the ordinary page: what it must show marked when the product still
    // works.
    const int ordinary = static_cast<int>(FindResultPage("kestrel").results.size());
    std::string failure;
    // Only the first failing check is kept; with product_works false both pages are expected to
    // have 0 marks when the first page is the ordinary one.
    if (run.exit != 0) failure = "the browser ended with " + std::to_string(run.exit) + ": " + run.errors;
    else if (run.report.size() != 2) failure = "pages reported: " + std::to_string(run.report.size());
    else if (c.marks >= 0 && run.Marks(0) != c.marks) failure = "marked " + std::to_string(run.Marks(0));
    else if (run.Marks(1) != (c.product_works ? ordinary : 0))
      failure = "the ordinary page after it marked " + std::to_string(run.Marks(1));
    else if (run.peak_kb > kMemoryLimitKb) failure = "peak memory " + std::to_string(run.peak_kb) + " KB";
    else if (c.check) failure = c.check(run, setup);
    EXPECT_EQ(failure, "");
    std::ostringstream row;
    // Fixed notation with two decimals, so 3.14159 seconds prints as 3.14.
    row.precision(2);
    row << std::fixed << "| " << c.name << " | " << c.outcome << " | "
        << (failure.empty() ? "as expected" : "FAILED: " + failure.substr(0, 80)) << " | " << run.Marks(0) << ", "
        << run.Requests(0) << " | " << run.seconds << " | "
        << run.peak_kb / 1024 << " |";
    table_->push_back(row.str());
  }

  static fs::path* root_;
  static RatingServiceProcess* service_;
  static std::vector<std::string>* table_;
};

// The pointers start null; SetUpTestSuite sets them before any case runs.
fs::path* HostileInput::root_ = nullptr;
RatingServiceProcess* HostileInput::service_ = nullptr;
std::vector<std::string>* HostileInput::table_ = nullptr;

TEST_F(HostileInput, Pages) {
  const std::vector<Case> cases = {
      {"100,000 result links",
       [](const CaseFiles& s) {
         std::string links;
         // 100,000 links, each to a host of its own.
         for (int i = 0; i < 100000; ++i) links += Result("http://site" + std::to_string(i) + ".example/");
         s.AddPage(kResultsAddress, ResultPage(links));
       },
       kResultsAddress, 0, true, nullptr,
       "the page is shown unmarked: the answer (100,000 records) is over the client's limit of 10,000 and refused"},
      {"100,000 levels of nesting",
       [](const CaseFiles& s) {
         // One link inside 100,000 unclosed levels: 500,000 bytes of opening tags and 600,000 of
         // closing ones.
         s.AddPage(kResultsAddress, ResultPage(Repeat("<div>", 100000) + Result("http://deep.example/") +
                                               Repeat("</div>", 100000)));
       },
       kResultsAddress, 0, true, nullptr,
       "the parser drops what lies deeper than its limit, the link with it; the page is shown, its site rated"},
      {"addresses built to make a backtracking matcher explode",
       [](const CaseFiles& s) {
         // Google's result rule looks ahead over the host for "google."
         // and over the whole address for "tab=w?0".
         std::string links;
         // Each href has 2,000 "a." labels, 2,000 x and 500 "&amp;tab=w" pairs, about 11,000
         // characters, 200 times over.
         for (int i = 0; i < 200; ++i) {
           links += "<a href=\"https://" + Repeat("a.", 2000) + "google" + Repeat("x", 2000) + "/?" +
                    Repeat("&amp;tab=w", 500) + "\">x</a>\n";
         }
         // Filed under its own address, which the case also opens first; the marks are not
         // checked.
         s.AddPage("https://www.google.com/search?q=hostile", "<html><body>" + links + "</body></html>");
       },
       "https://www.google.com/search?q=hostile", -1, true, nullptr, "the links are taken in linear time"},
      {"markup, script and javascript: in addresses and link texts",
       [](const CaseFiles& s) {
         // Five links with hostile addresses or texts; the case expects all five marked.
         s.AddPage(kResultsAddress,
                   ResultPage(Result("javascript:alert(1)") +
                              Result("http://x.example/&quot;&gt;&lt;script&gt;alert(2)&lt;/script&gt;") +
                              Result("http://y.example/'onmouseover='alert(3)", "<b onclick=\"alert(4)\">bold</b>") +
                              Result("http://z.example/%22%3E%3Cscript%3Ealert(5)%3C/script%3E") +
                              Result("http://w.example/", "&lt;script&gt;alert(6)&lt;/script&gt;")));
       },
       kResultsAddress, 5, true,
       [](const BrowserRun& run, const CaseFiles&) -> std::string {
         // The page's own markup has no script; the toolbar adds one (its
         // bubble script). Nothing from an address may become markup.
         const auto page = ParsePage(ReadText(run.saved), u"file:///saved.html");
         if (!page) return "the saved page does not parse";
         // Exactly one script is allowed, the one the toolbar adds.
         if (AllByTag(page.Get(), u"script").size() != 1) {
           return "scripts: " + std::to_string(AllByTag(page.Get(), u"script").size());
         }
         int clickable = 0;
         for (const auto& element : AllByTag(page.Get(), u"*")) {
           if (Attribute(element.Get(), u"onmouseover") != "<none>") return "an address became an attribute";
           if (Attribute(element.Get(), u"onclick") != "<none>") ++clickable;
         }
         // The single onclick expected is the one the bold element of the page's own link text
         // carries.
         return clickable == 1 ? "" : "elements with onclick: " + std::to_string(clickable);
       },
       "every link is marked (javascript: included); every address stays text inside its mark"},
      {"an inner frame that is a result page",
       [](const CaseFiles& s) {
         // A plain page on a rated host whose inner frame loads the result page.
         s.AddPage("https://www.harbourtours.example/", "<html><body><p>tours</p><iframe src=\"" +
                                                             std::string(kResultsAddress) + "\"></iframe></body></html>");
         s.AddPage(kResultsAddress, ResultPage(Result("http://framed.example/")));
       },
       "https://www.harbourtours.example/", 0, true,
       [](const BrowserRun& run, const CaseFiles&) -> std::string {
         // One rating request: the top page's host only.
         return run.Requests(0) == 1 ? "" : "requests: " + std::to_string(run.Requests(0));
       },
       "the frame is not marked; only the top page's site is rated"},
      {"a page larger than 50 MB",
       [](const CaseFiles& s) {
         // 52,000 paragraphs of 988 bytes each (3 + 980 + 5) come to 51,376,000 bytes after the
         // two links to rated hosts.
         s.AddPage(kResultsAddress, ResultPage(Result("http://www.harbourtours.example/") + Result("http://ferry.example/"),
                                               Repeat("<p>" + Repeat("filler ", 140) + "</p>\n", 52000)));
       },
       kResultsAddress, 2, true, nullptr, "the page is marked"},
  };
  // EXPECT failures do not stop the loop, so every case runs and gets its row.
  for (const Case& c : cases) Check(c);
}

TEST_F(HostileInput, LocalFiles) {
  // These cases open the ordinary page first; product_works false then expects 0 marks on both
  // pages.
  const std::vector<Case> cases = {
      {"config.xml missing", [](const CaseFiles& s) { fs::remove(s.install / "config.xml"); }, KestrelAddress(), 0, false,
       nullptr, "nothing is rated or marked; the toolbar and the browser work"},
      {"config.xml empty", [](const CaseFiles& s) { s.Write("config.xml", ""); }, KestrelAddress(), 0, false, nullptr,
       "nothing is rated or marked"},
      {"config.xml not XML", [](const CaseFiles& s) { s.Write("config.xml", "search engines: all"); }, KestrelAddress(), 0,
       false, nullptr, "nothing is rated or marked"},
      {"config.xml with 10,000 engines",
       [](const CaseFiles& s) {
         std::string config = ReadText(s.install / "config.xml");
         std::string engines;
         for (int i = 0; i < 10000; ++i) {
           // Each engine matches its own host only, so none of the 10,000 matches the pages
           // opened.
           engines += "<se id=\"e" + std::to_string(i) + "\"><url-regexps><regexp value=\"://www\\.e" +
                      std::to_string(i) + "\\.example/search\\?\"/></url-regexps><results-matchers><sm type=\"0\" "
                      "value=\"r\"/></results-matchers></se>\n";
         }
         // 16 is the length of "<search-engines>", so the new entries go straight after the
         // opening tag, ahead of the existing engines.
         config.insert(config.find("<search-engines>") + 16, engines);
         s.Write("config.xml", config);
       },
       KestrelAddress(), -1, true, nullptr, "pages are marked as before"},
      {"config.xml with a bad pattern before the engines",
       [](const CaseFiles& s) {
         std::string config = ReadText(s.install / "config.xml");
         // The entry with the unclosed group comes first among the engines.
         config.insert(config.find("<search-engines>") + 16,
                       "<se id=\"bad\"><url-regexps><regexp value=\"(unclosed\"/></url-regexps></se>");
         s.Write("config.xml", config);
       },
       KestrelAddress(), 0, false, nullptr, "the configuration is refused at the bad pattern: nothing is rated or marked"},
      {"config.xml templates that do not fit their arguments",
       [](const CaseFiles& s) {
         std::string config = ReadText(s.install / "config.xml");
         const std::size_t at = config.find("<setting id=\"infolayerHTML\">");
         // 10 is the length of "</setting>", so the replaced span runs from the opening tag
         // through the closing one.
         const std::size_t end = config.find("</setting>", at) + 10;
         config.replace(at, end - at,
                        "<setting id=\"infolayerHTML\" value=\"%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s"
                        "%s%s%s%s%s%s%s%s%s%s%s%s %n %99999999d %.999999999f %ls %c %p\"/>");
         s.Write("config.xml", config);
       },
       KestrelAddress(), 0, false, nullptr,
       "the template is refused, so the marks are left out; nothing is read beyond the arguments"},
      {"language document missing", [](const CaseFiles& s) { fs::remove(s.install / "English.xml"); }, KestrelAddress(),
       -1, true, nullptr, "texts are empty; pages are marked"},
      {"language document huge",
       [](const CaseFiles& s) {
         // 50,000 entries of about 1,000 characters each, some 51 MB of document.
         s.Write("English.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?><language>" +
                                    Repeat("<entry id=\"pad\" value=\"" + Repeat("x", 1000) + "\"/>\n", 50000) +
                                    "</language>");
       },
       KestrelAddress(), -1, true, nullptr, "the document is read; pages are marked"},
      {"language documents duplicated",
       [](const CaseFiles& s) { fs::copy_file(s.install / "English.xml", s.install / "English2.xml"); }, KestrelAddress(),
       -1, true, nullptr, "pages are marked"},
      {"HarbRes missing", [](const CaseFiles& s) { fs::remove(s.install / "libHarbRes.so"); }, KestrelAddress(), -1, true,
       nullptr, "pages are marked; their icons and script are missing"},
      {"settings store corrupt",
       [](const CaseFiles& s) { std::ofstream(s.home / "registry.db", std::ios::trunc) << "not a settings store"; },
       KestrelAddress(), 0, false,
       [](const BrowserRun&, const CaseFiles& s) -> std::string {
         // The store must be byte for byte as written.
         return ReadText(s.home / "registry.db") == "not a settings store" ? "" : "the store's file was changed";
       },
       "no toolbar is found; the file is left as it was"},
      {"settings store locked by another process for a minute",
       [](const CaseFiles& s) {
         const std::string db = (s.home / "registry.db").string();
         const std::string done = (s.home.parent_path() / "unlocked").string();
         // The trailing & makes std::system return at once; the background shell holds an
         // exclusive transaction for 60 s, then creates "unlocked".
         std::system(("( (echo 'BEGIN EXCLUSIVE;'; sleep 60; echo 'COMMIT;') | sqlite3 '" + db + "'; touch '" + done +
                      "' ) >/dev/null 2>&1 &")
                         .c_str());
         // Gives the background process time to take the lock before the browser starts; the job
         // outlives the child that started it.
         std::this_thread::sleep_for(std::chrono::milliseconds(500));
       },
       KestrelAddress(), 0, false,
       [](const BrowserRun&, const CaseFiles& s) -> std::string {
         // Once the other process lets go, everything stored is there.
         for (int i = 0; i < 900 && !fs::exists(s.home.parent_path() / "unlocked"); ++i) {
           // Waits at most 900 times 100 ms, 90 s, for the lock to be released.
           std::this_thread::sleep_for(std::chrono::milliseconds(100));
         }
         // A second run with the ordinary page first must mark all of its results.
         const BrowserRun again = Browse(s, KestrelAddress());
         return again.Marks(0) == static_cast<int>(FindResultPage("kestrel").results.size())
                    ? ""
                    : "afterwards marked " + std::to_string(again.Marks(0));
       },
       "each settings call waits 10 s, then the browser goes on without the toolbar; afterwards all is there"},
      {"settings store on a full disk",
       [](const CaseFiles& s) {
         // A small file system of its own holds the store, filled up.
         const std::string store = ReadText(s.home / "registry.db");
         // Mounting needs privileges; without them the case is recorded as skipped.
         if (::mount("tmpfs", s.home.c_str(), "tmpfs", 0, "size=256k") != 0) {
           std::ofstream(s.archive.parent_path() / "skipped") << "cannot mount a small file system here";
           return;
         }
         // The mount hides the folder's old contents, so the store is copied back in from the
         // string read before.
         std::ofstream(s.home / "registry.db", std::ios::binary) << store;
         std::ofstream filler(s.home / "filler", std::ios::binary);
         const std::string block(4096, 'x');
         // Writes 4 KiB blocks until a write fails, that is, until the 256 KiB file system is
         // full.
         while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
         }
       },
       KestrelAddress(), 0, false,
       [](const BrowserRun&, const CaseFiles& s) -> std::string {
         // Frees the space, browses again, then detaches the mount lazily.
         fs::remove(s.home / "filler");
         const BrowserRun again = Browse(s, KestrelAddress());
         ::umount2(s.home.c_str(), MNT_DETACH);
         return again.Marks(0) == static_cast<int>(FindResultPage("kestrel").results.size())
                    ? ""
                    : "with space again marked " + std::to_string(again.Marks(0));
       },
       "the product shows as turned off (its switch cannot be written) and marks nothing; with space again all "
       "is there"},
  };
  // Each case runs in order, sharing the suite's service and table.
  for (const Case& c : cases) Check(c);
}

}  // namespace
