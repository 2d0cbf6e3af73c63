// The About dialog: the product's name and banner, the version of the
// toolbar and of its three libraries, and the choice of the toolbar's
// language, which takes effect at once.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/ui/control_classes.h"
#include "platform/ui/gdi_classes.h"
#include "platform/ui/wnd.h"

// The file version of a library, read from its version information.
class VersionInfo {
 public:
  // An empty path means the program file of this process.
  explicit VersionInfo(std::u16string path) : path(std::move(path)) {}
  virtual ~VersionInfo();

  // The four parts of the "FileVersion" text, written with commas ("2, 0,
  // 1, 17") or points ("2.0.1.17"). False when the file has no version
  // information or no such text; parts not written stay as they were.
  bool GetVersion(std::int32_t& first, std::int32_t& second, std::int32_t& third, std::int32_t& fourth) const;

 private:
  std::u16string path;
};

// The dialog template and its controls.
constexpr UINT IDD_ABOUT = 216;
constexpr int IDC_ABOUT_VERSION = 203;
constexpr int IDC_ABOUT_LIBRARIES = 202;
constexpr int IDC_ABOUT_VERSION_LABEL = 1001;
constexpr int IDC_ABOUT_LANGUAGE_LABEL = 1002;
constexpr int IDC_ABOUT_LICENSE = 1003;
constexpr int IDC_ABOUT_LANGUAGES = 1004;
constexpr int IDB_ABOUT_BANNER = 230;

class About : public CDialog {
 public:
  explicit About(CWnd* parent);
  ~About() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM w, LPARAM l) override;
  // Every control on a white background.
  HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind) override;

 private:
  // The language texts of the caption and labels, and the language list
  // with the current language selected.
  void RefreshTexts();
  void OnLanguageChanged();

  std::u16string version_text_;
  std::u16string library_list_;
  CComboBox language_box_;
  // Display name -> language document path, in display-name order.
  std::map<std::u16string, std::u16string> languages_;
  CBrush white_brush_;
};
