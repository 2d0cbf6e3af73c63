// The About dialog over a real language folder (English and Deutsch) with a
// host library of a known version, answered through the input driver.
#include "core/support/about_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/support/language.h"
#include "platform/registry/registry_api.h"
#include "platform/text/convert.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input_driver.h"
#include "platform/ui/message_loop.h"
#include "tests/core/plugin/support/plugin_test_support.h"

namespace {

using quorvia::ui::InputDriver;

// The buffer is zeroed first, so a window whose text can't be read gives an empty string. Longer
// texts are cut to 1023 characters.
std::u16string TextOf(HWND window) {
  char16_t buffer[1024] = {};
  GetWindowTextW(window, buffer, 1024);
  return buffer;
}

// What the dialog shows at one moment.
struct Seen {
  std::u16string title;
  std::u16string version;
  std::u16string libraries;
  std::u16string language_label;
  std::vector<std::u16string> languages;
  // -2 is never a combo-box result, since CB_ERR is -1, so a Seen that Look never filled can be
  // told apart from a box with no selection.
  int selected = -2;
  COLORREF background = 0;  // the colour of the brush a control is drawn with
};

// Reads whatever dialog the input driver holds as current, so it only works from an action queued
// for Run while the modal dialog is open.
Seen Look() {
  HWND dialog = InputDriver::CurrentDialog();
  Seen seen;
  seen.title = TextOf(dialog);
  seen.version = TextOf(GetDlgItem(dialog, IDC_ABOUT_VERSION));
  seen.libraries = TextOf(GetDlgItem(dialog, IDC_ABOUT_LIBRARIES));
  seen.language_label = TextOf(GetDlgItem(dialog, IDC_ABOUT_LANGUAGE_LABEL));
  HWND box = GetDlgItem(dialog, IDC_ABOUT_LANGUAGES);
  auto count = SendMessageW(box, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char16_t text[128] = {};
    SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    seen.languages.push_back(text);
  }
  seen.selected = static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0));
  HWND label = GetDlgItem(dialog, IDC_ABOUT_LICENSE);
  HDC dc = GetDC(label);
  // Asks the dialog for the brush it would paint the license label with, by sending the same
  // WM_CTLCOLORSTATIC the system sends before drawing a static control.
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageW(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)));
  ReleaseDC(label, dc);
  LOGBRUSH info{};
  // If the returned handle is not a readable brush, GetObjectW gives 0 and background stays 0,
  // which is black.
  if (GetObjectW(brush, static_cast<int>(sizeof info), &info) != 0) seen.background = info.lbColor;
  return seen;
}

std::u16string StoredLanguage() {
  HKEY key = nullptr;
  // A missing key gives an empty name.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvia\\Harbinel\\Toolbar", 0, KEY_QUERY_VALUE, &key) != 0) return {};
  char16_t value[64] = {};
  DWORD size = sizeof value;
  RegQueryValueExW(key, u"Language", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return value;
}

class AboutDialog : public plugin_test::PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    namespace fs = std::filesystem;
    // Only English.xml is copied with overwrite_existing. If Deutsch.xml or the library already
    // exists in folder_, its copy_file throws.
    fs::copy_file(fs::path(ABOUT_TEST_LANGUAGES) / "English.xml", folder_ + "English.xml",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(ABOUT_TEST_LANGUAGES) / "Deutsch.xml", folder_ + "Deutsch.xml");
    fs::copy_file(ABOUT_TEST_HOST_LIBRARY, folder_ + "libQuorviaIE.so");
    // Reloads the languages so that the list holds the two files just copied.
    Language::Instance()->Load();
    frame_ = CreateWindowExW(0, nullptr, u"IEFrame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                             nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // Leftover actions are dropped so that a test that failed midway doesn't feed the next one.
    InputDriver::ClearQueue();
    DestroyWindow(frame_);
    PluginTest::TearDown();
  }

  // Runs the dialog with the actions queued, then OK.
  INT_PTR Run(const std::vector<std::function<void()>>& actions) {
    // DoModal blocks, so every action must be queued before it runs. The OK click goes last and is
    // what ends the dialog.
    for (const auto& action : actions) InputDriver::Queue(action);
    InputDriver::QueueClickDialogItem(IDOK);
    About dialog(CWnd::FromHandle(frame_));
    INT_PTR result = dialog.DoModal();
    quorvia::ui::PumpUntilIdle();
    // Zero left means the dialog stayed open for every action and the OK click was reached.
    EXPECT_EQ(InputDriver::QueuedActions(), 0u);
    return result;
  }
  // The combo box is looked up inside the action, because the dialog only exists once Run has
  // started it.
  static std::function<void()> Choose(int index) {
    return [index] {
      EXPECT_TRUE(InputDriver::SelectComboItem(GetDlgItem(InputDriver::CurrentDialog(), IDC_ABOUT_LANGUAGES), index));
    };
  }

  HWND frame_ = nullptr;
};

TEST_F(AboutDialog, ShowsTheVersionsAndTheLanguageTexts) {
  Seen seen;
  EXPECT_EQ(Run({[&seen] { seen = Look(); }}), IDOK);
  EXPECT_EQ(seen.title, u"About - Quorvia Harbinel");
  EXPECT_EQ(seen.version, u"2.0.1 Build 17");
  EXPECT_EQ(seen.libraries,
            u"QuorviaIE.dll - 2.0.1.17\r\nHarbCore.dll - 1.0.0.3\r\nHarbRes.dll - 1.0.0.0\r\n");
  EXPECT_EQ(seen.language_label, u"Language:");
  EXPECT_EQ(seen.languages, (std::vector<std::u16string>{u"Deutsch", u"English"}));
  EXPECT_EQ(seen.selected, 1);  // "English", the stored name, exactly
  EXPECT_EQ(seen.background, RGB(255, 255, 255));
}

TEST_F(AboutDialog, ChoosingALanguageStoresItAndChangesTheTextsAtOnce) {
  Seen after_first;
  Seen after_second;
  // All four actions run in one dialog session, so the texts must change while it stays open,
  // without reopening it.
  Run({Choose(0), [&] { after_first = Look(); }, Choose(1), [&] { after_second = Look(); }});
  EXPECT_EQ(after_first.title, u"Info - Quorvia Harbinel");
  EXPECT_EQ(after_first.language_label, u"Sprache:");
  // The stored name is lower-cased, so no display name matches it exactly
  // any more: the first entry is preselected.
  EXPECT_EQ(after_first.selected, 0);
  EXPECT_EQ(after_second.title, u"About - Quorvia Harbinel");
  EXPECT_EQ(after_second.languages, (std::vector<std::u16string>{u"Deutsch", u"English"}));
  // The display name was "English", but the registry and Language both hold it lower-cased.
  EXPECT_EQ(StoredLanguage(), u"english");
  EXPECT_EQ(Language::GetLanguageName(), u"english");
}

TEST_F(AboutDialog, StoredLowerCaseNamePreselectsTheFirstEntry) {
  // The first run stores "deutsch", and the second, fresh dialog starts from that stored name.
  Run({Choose(0)});
  EXPECT_EQ(StoredLanguage(), u"deutsch");
  Seen seen;
  Run({[&seen] { seen = Look(); }});
  EXPECT_EQ(seen.title, u"Info - Quorvia Harbinel");
  EXPECT_EQ(seen.selected, 0);
}

TEST_F(AboutDialog, LibraryWithoutVersionCountsAsZero) {
  std::filesystem::remove(folder_ + "libQuorviaIE.so");
  Seen seen;
  Run({[&seen] { seen = Look(); }});
  // With the library file removed, every version part reads as 0.
  EXPECT_EQ(seen.version, u"0.0.0 Build 0");
  EXPECT_EQ(seen.libraries.substr(0, 26), u"QuorviaIE.dll - 0.0.0.0\r\nH");
}

TEST(VersionInfo, ReadsCommaAndPointForms) {
  // The parts start at -1 so that one left unwritten would show as a mismatch.
  std::int32_t a = -1, b = -1, c = -1, d = -1;
  ASSERT_TRUE(VersionInfo(quorvia::Utf8ToUtf16(ABOUT_TEST_HOST_LIBRARY)).GetVersion(a, b, c, d));
  EXPECT_EQ((std::vector<std::int32_t>{a, b, c, d}), (std::vector<std::int32_t>{2, 0, 1, 17}));
  ASSERT_TRUE(VersionInfo(u"HarbCore.dll").GetVersion(a, b, c, d));  // written "1.0.0.3"
  EXPECT_EQ((std::vector<std::int32_t>{a, b, c, d}), (std::vector<std::int32_t>{1, 0, 0, 3}));
  // A path with no file behind it makes GetVersion return false.
  EXPECT_FALSE(VersionInfo(u"/no/such/library.dll").GetVersion(a, b, c, d));
}

}  // namespace
