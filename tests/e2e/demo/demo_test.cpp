// scripts/demo run on the bundled pages with this build's programs, and
// what a user looks at afterwards: the marked pages open in a browser with
// their icons beside them, the colours are those of the ratings database,
// the summary agrees with the rating service's own log, the cache spares
// the second visits their link requests, and the toolbar's pictures show
// each state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/convert.h"
#include "tests/support/page_probe.h"
#include "tests/support/result_pages.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvia_test;

// One row of out/summary.md.
struct Row {
  int number = 0;
  std::string page;
  std::string engine;
  int found = 0;
  int colours[4] = {0, 0, 0, 0};  // green, yellow, red, gray
  int requests = 0;
  int cached = 0;
};

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  std::string cell;
  std::getline(in, cell, '|');  // before the first bar
  while (std::getline(in, cell, '|')) {
    cell.erase(0, cell.find_first_not_of(' '));
    cell.erase(cell.find_last_not_of(' ') + 1);
    cells.push_back(cell);
  }
  return cells;
}

std::vector<Row> ReadSummary(const fs::path& file) {
  std::vector<Row> rows;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells = Cells(line);
    if (cells.size() < 11 || cells[0] == "#" || cells[0].starts_with("-")) continue;
    Row row;
    row.number = std::stoi(cells[0]);
    row.page = cells[1];
    row.engine = cells[2];
    row.found = std::stoi(cells[3]);
    for (int i = 0; i < 4; ++i) row.colours[i] = std::stoi(cells[4 + i]);
    row.requests = std::stoi(cells[8]);
    row.cached = std::stoi(cells[9]);
    rows.push_back(row);
  }
  return rows;
}

// The colour each host of the ratings CSV must show; hosts not listed are
// untested (gray).
std::map<std::string, std::string> ExpectedColours() {
  std::map<std::string, std::string> colours;
  std::ifstream in(DataFolder() + "/demo/ratings.csv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::string host = line.substr(0, line.find(','));
    std::string rating = line.substr(host.size() + 1, line.find(',', host.size() + 1) - host.size() - 1);
    colours[host] = rating == "1" ? "green" : rating == "2" ? "yellow" : rating == "3" ? "red" : "gray";
  }
  return colours;
}

std::string HostOf(const std::string& address) {
  std::smatch m;
  static const std::regex host("^[a-zA-Z]+://([^/?#:]+)");
  if (!std::regex_search(address, m, host)) return "";
  std::string h = m[1];
  for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return h;
}

class Demo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    out_ = fs::temp_directory_path() / ("quorvia-demo-" + std::to_string(getpid()));
    const fs::path build = fs::path(QUORVIA_OUTPUT_DIR).parent_path();
    const std::string command = std::string("'") + QUORVIA_SOURCE_DIR + "/scripts/demo' --build-dir '" +
                                build.string() + "' --out '" + out_.string() + "' > '" + out_.string() +
                                ".log' 2>&1";
    status_ = std::system(command.c_str());
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(out_, ec);
    fs::remove(out_.string() + ".log", ec);
  }

  static fs::path out_;
  static int status_;
};
fs::path Demo::out_;
int Demo::status_ = -1;

TEST_F(Demo, MarksEveryBundledPageAsTheRatingsDatabaseSaysAndTheCacheSparesSecondVisits) {
  ASSERT_EQ(status_, 0) << ReadWholeFile(out_.string() + ".log");

  // The summary: every page twice, the second visit asking for the site only.
  std::vector<Row> rows = ReadSummary(out_ / "summary.md");
  const std::size_t pages = ResultPages().size();
  ASSERT_EQ(rows.size(), 2 * pages);
  // The organic results each saved page has, by its file's name.
  std::map<std::string, std::size_t> results;
  for (const ResultPage& page : ResultPages()) results[fs::path(page.path).stem().string()] = page.results.size();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.page);
    EXPECT_EQ(row.found, row.colours[0] + row.colours[1] + row.colours[2] + row.colours[3]);
    if (i < pages) {
      // Every organic result of every page, rated in one request after the
      // request for the site (none when every site was cached already).
      const std::string name = row.page.substr(3);  // after "NN-"
      ASSERT_EQ(results.count(name), 1u);
      EXPECT_EQ(static_cast<std::size_t>(row.found), results[name]);
      EXPECT_EQ(row.requests, row.cached == row.found ? 1 : 2);
      if (i == 0) {
        EXPECT_EQ(row.cached, 0);
      }
    } else {
      EXPECT_EQ(row.requests, 1);
      EXPECT_EQ(row.cached, row.found);
      EXPECT_EQ(row.found, rows[i - pages].found);
    }
  }

  // The service's log: the visits' requests first, as many as the summary
  // counts, with as many addresses as the visits asked for (the site, then
  // the links not cached); then one for the site of each toolbar picture
  // but the waiting one (a file: page is not rated); then two (the site,
  // the links) for each screenshot, every one taken by a new browser with
  // an empty cache: one per page and one of the page its script builds.
  std::ifstream log(out_ / "service.log");
  std::string line;
  std::vector<int> logged;
  while (std::getline(log, line)) {
    if (line.find(" POST ") == std::string::npos) continue;
    EXPECT_NE(line.find("status=200"), std::string::npos) << line;
    logged.push_back(std::stoi(line.substr(line.find("addresses=") + 10)));
  }
  int requests = 0;
  int addresses = 0;
  for (const Row& row : rows) {
    requests += row.requests;
    addresses += row.requests > 0 ? 1 + row.found - row.cached : 0;
  }
  const std::size_t shots = pages + 1;
  ASSERT_EQ(logged.size(), static_cast<std::size_t>(requests) + 5 + 2 * shots);
  int logged_addresses = 0;
  for (int i = 0; i < requests; ++i) logged_addresses += logged[static_cast<std::size_t>(i)];
  EXPECT_EQ(logged_addresses, addresses);
  EXPECT_EQ(std::vector<int>(logged.begin() + requests, logged.begin() + requests + 5), std::vector<int>(5, 1));
  for (std::size_t shot = 0; shot < shots; ++shot) {
    EXPECT_EQ(logged[static_cast<std::size_t>(requests) + 5 + 2 * shot], 1) << "screenshot " << shot;
  }

  // Every saved page parses, carries the bubble, and every mark's icon is a
  // file beside it; each mark's colour is its site's in the database.
  const std::map<std::string, std::string> colours = ExpectedColours();
  int marks_seen = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.page);
    const fs::path file = out_ / "pages" / (row.page.substr(0, row.page.find(' ')) + ".html");
    const std::string markup = ReadWholeFile(file.string());
    ASSERT_FALSE(markup.empty());
    auto document = ParsePage(markup, quorvia::Utf8ToUtf16("file://" + file.string()));
    ASSERT_TRUE(document);
    EXPECT_TRUE(ElementById(document.Get(), u"quorviaHarbinelBubble"));
    int marks = 0;
    for (const auto& span : AllByTag(document.Get(), u"span")) {
      const std::string id = Attribute(span.Get(), u"id");
      if (!id.starts_with("qvh-mark-")) continue;
      ++marks;
      const std::string more = Attribute(span.Get(), u"data-more");
      const std::string address = more.substr(more.find("?url=") + 5);
      const std::string classes = Attribute(span.Get(), u"class");
      auto expected = colours.find(HostOf(address));
      EXPECT_EQ(classes, "qvh-mark qvh-" + (expected == colours.end() ? std::string("gray") : expected->second))
          << address;
      auto icons = DescendantsByTag(span.Get(), u"img");
      ASSERT_FALSE(icons.empty());
      const std::string icon = Attribute(icons[0].Get(), u"src");
      EXPECT_FALSE(icon.starts_with("res:")) << icon;
      EXPECT_TRUE(fs::is_regular_file(file.parent_path() / icon)) << icon;
    }
    EXPECT_EQ(marks, row.found);
    marks_seen += marks;
  }
  EXPECT_GT(marks_seen, 100);

  // The toolbar's pictures: one per state, all different; the Chromium
  // engine's screenshots of every page and of the script-built page.
  std::set<std::string> pictures;
  for (const char* state : {"waiting", "safe", "unknown", "unsafe", "untested", "menu"}) {
    const std::string bytes = ReadWholeFile((out_ / (std::string("toolbar-") + state + ".png")).string());
    ASSERT_TRUE(bytes.starts_with("\x89PNG")) << state;
    pictures.insert(bytes);
  }
  EXPECT_EQ(pictures.size(), 6u);
  int screenshots = 0;
  for (const auto& entry : fs::directory_iterator(out_ / "screenshots")) {
    EXPECT_TRUE(ReadWholeFile(entry.path().string()).starts_with("\x89PNG")) << entry.path();
    ++screenshots;
  }
  EXPECT_EQ(screenshots, static_cast<int>(pages) + 1);
  EXPECT_TRUE(fs::is_regular_file(out_ / "screenshots" / "lantern-live-results.png"));
}

}  // namespace
