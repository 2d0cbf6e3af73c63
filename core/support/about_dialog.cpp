/*
 * Fills the About dialog. For each listed library it reads the file version through VersionInfo,
 * shows the first library's version as the product version and lists all of them. RefreshTexts
 * then sets the language texts and fills the language box. VersionInfo::GetVersion finds the
 * FileVersion text through the first translation in the file's version block, or through a query
 * built from kUserDefaultLanguage when there is none, and parses it whether written with commas or
 * points. Picking another language writes its file name to the registry, reloads the language and
 * refreshes the texts; controls are drawn with a white brush made in the constructor.
 */
#include "core/support/about_dialog.h"

#include <cstdlib>
#include <vector>

#include "core/support/globals.h"
#include "core/support/language.h"
#include "core/support/registry.h"
#include "core/support/split_path.h"
#include "core/support/string_helper.h"
#include "platform/module/module.h"
#include "platform/module/version.h"
#include "platform/registry/registry_api.h"
#include "platform/text/convert.h"
#include "platform/ui/gdi.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
// The user's default language, for version information without a
// translation table: US English here.
constexpr WORD kUserDefaultLanguage = 0x0409;

// Example: 0x1234 gives 0x12 from HighByte and 0x34 from LowByte.
constexpr unsigned HighByte(WORD value) { return static_cast<unsigned>(value >> 8); }
constexpr unsigned LowByte(WORD value) { return static_cast<unsigned>(value & 0xFF); }

// The libraries the dialog lists, in order; the first is the toolbar.
struct ListedLibrary {
  const char16_t* file_name;
  bool in_base_folder;  // else found by the library search
};
constexpr ListedLibrary kLibraries[] = {
    {u"QuorviaIE.dll", true},
    {u"HarbCore.dll", false},
    {u"HarbRes.dll", false},
};

// A decimal number as the C library reads it: blanks, a sign, digits up to
// the first other character; 0 without digits.
std::int32_t DecimalOf(std::u16string_view text) {
  // strtol stops at the first character that cannot continue the number, so " 17abc" gives 17; the
  // result is clamped to the 32-bit range where long is wider.
  long value = std::strtol(quorvia::Utf16ToUtf8(text).c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

// Every separator ends a piece, so "a,,b" gives "a", "" and "b", and an empty text still gives one
// empty piece; GetVersion relies on there always being at least one.
std::vector<std::u16string_view> SplitAt(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::u16string_view::npos ? std::u16string_view::npos : at - start));
    if (at == std::u16string_view::npos) return pieces;
    start = at + 1;
  }
}

}  // namespace

// ------------------------------------------------------------ VersionInfo

VersionInfo::~VersionInfo() = default;

bool VersionInfo::GetVersion(std::int32_t& first, std::int32_t& second, std::int32_t& third,
                             std::int32_t& fourth) const {
  std::u16string file = path;
  if (file.empty()) {
    WCHAR buffer[4096];
    DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    // A length equal to the buffer size means the name was cut off, so it is refused rather than
    // used truncated.
    if (length == 0 || length >= std::size(buffer)) return false;
    file.assign(buffer, length);
  }

  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  if (size == 0) return false;
  // The whole version block is read into this buffer and VerQueryValueW returns pointers into it,
  // so value is only usable while block lives.
  std::vector<std::uint8_t> block(size);
  if (!GetFileVersionInfoW(file.c_str(), handle, size, block.data())) return false;

  std::u16string query;
  LPVOID value = nullptr;
  UINT length = 0;
  // A translation entry is a language and a code page of two bytes each, so only a 4-byte value is
  // accepted, and only its first pair is used.
  if (VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length) && length == 4) {
    DWORD translation = *static_cast<const DWORD*>(value);
    WORD language = LOWORD(translation);
    WORD code_page = HIWORD(translation);
    // Each byte becomes two hex digits: language 0x1234 with code page 0x5678 asks for
    // "\StringFileInfo\12345678\FileVersion".
    query = StringHelper::stringFmt(u"\\StringFileInfo\\%02X%02X%02X%02X\\FileVersion", HighByte(language),
                                    LowByte(language), HighByte(code_page), LowByte(code_page));
  } else {
    query = StringHelper::stringFmt(u"\\StringFileInfo\\%04X04B0\\FileVersion", static_cast<unsigned>(kUserDefaultLanguage));
  }
  if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || value == nullptr) return false;
  std::u16string text(static_cast<const char16_t*>(value));

  std::int32_t* parts[] = {&first, &second, &third, &fourth};
  std::vector<std::u16string_view> pieces = SplitAt(text, u',');
  // Parts beyond the pieces present keep the values the caller passed in; "2, 0, 1, 17" fills all
  // four here.
  for (std::size_t i = 0; i < pieces.size() && i < 4; ++i) *parts[i] = DecimalOf(pieces[i]);
  // A version written with points: the first piece holds all four parts.
  std::vector<std::u16string_view> dotted = SplitAt(pieces.front(), u'.');
  for (std::size_t i = 0; i < dotted.size() && i < 4; ++i) *parts[i] = DecimalOf(dotted[i]);
  return true;
}

// ------------------------------------------------------------------ About

About::About(CWnd* parent) : CDialog(IDD_ABOUT, parent) { white_brush_.CreateSolidBrush(kWhite); }

About::~About() = default;

void About::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_ABOUT_VERSION, version_text_);
  DDX_Text(dx, IDC_ABOUT_LIBRARIES, library_list_);
  DDX_Control(dx, IDC_ABOUT_LANGUAGES, language_box_);
}

BOOL About::OnInitDialog() {
  CDialog::OnInitDialog();
  const std::u16string base_folder = Language::GetBaseFolder();
  library_list_.clear();
  for (std::size_t i = 0; i < std::size(kLibraries); ++i) {
    const ListedLibrary& library = kLibraries[i];
    // A library outside the base folder is named by its file name alone, so the library search
    // finds it.
    std::u16string path = library.in_base_folder ? base_folder + library.file_name : library.file_name;
    std::int32_t parts[4] = {0, 0, 0, 0};
    if (!VersionInfo(path).GetVersion(parts[0], parts[1], parts[2], parts[3])) {
      // A library without readable version information is listed as 0.0.0.0.
      parts[0] = parts[1] = parts[2] = parts[3] = 0;
    }
    if (i == 0) {
      // Only the first library gives the version line, e.g. "2.0.1 Build 17".
      version_text_ = StringHelper::stringFmt(u"%d.%d.%d Build %d", parts[0], parts[1], parts[2], parts[3]);
    }
    library_list_ += StringHelper::stringFmt(u"%s - %d.%d.%d.%d\r\n", std::u16string(library.file_name), parts[0],
                                             parts[1], parts[2], parts[3]);
  }
  // The language box is filled here, then UpdateData(FALSE) copies version_text_ and library_list_
  // into their controls through DoDataExchange.
  RefreshTexts();
  UpdateData(FALSE);
  return TRUE;
}

void About::RefreshTexts() {
  Language* language = Language::Instance();
  SetWindowText(language->FindText(u"aboutTitle"));
  SetDlgItemTextW(m_hWnd, IDC_ABOUT_VERSION_LABEL, language->FindText(u"aboutVersion").c_str());
  SetDlgItemTextW(m_hWnd, IDC_ABOUT_LANGUAGE_LABEL, language->FindText(u"aboutLang").c_str());
  SetDlgItemTextW(m_hWnd, IDC_ABOUT_LICENSE, language->FindText(u"aboutLicense").c_str());

  // Languages found before stay listed under their first path.
  for (auto& entry : Language::ListLanguages(Language::GetBaseFolder())) {
    languages_.insert(entry);
  }
  // The box is rebuilt from the map, so its entries come in display-name order.
  language_box_.ResetContent();
  for (const auto& entry : languages_) {
    language_box_.AddString(entry.first.c_str());
  }
  // The current language is preselected only when a display name is
  // exactly its name; otherwise the first entry is.
  const std::u16string current = Language::GetLanguageName();
  int selected = 0;
  for (int i = 0; i < language_box_.GetCount(); ++i) {
    std::u16string text;
    language_box_.GetLBText(i, text);
    if (text == current) {
      selected = i;
      break;
    }
  }
  language_box_.SetCurSel(selected);
}

void About::OnLanguageChanged() {
  int selected = language_box_.GetCurSel();
  // Negative when nothing is selected.
  if (selected < 0) return;
  std::u16string text;
  language_box_.GetLBText(selected, text);
  // Choosing the language already in use changes nothing.
  if (text == Language::GetLanguageName()) return;
  auto entry = languages_.find(text);
  if (entry == languages_.end()) return;
  PathParts parts;
  // Only the file name without folder or extension is stored; e.g. "/lang/English.xml" gives
  // "English".
  if (!SplitPath(entry->second, &parts)) return;
  // A failed write is ignored: the reload reads what the registry holds.
  Registry(HKEY_CURRENT_USER).WriteLanguage(parts.name);
  // Load runs after the write so that it reads the new language, and RefreshTexts then redraws the
  // labels and the list in it.
  Language::Instance()->Load();
  RefreshTexts();
}

BOOL About::OnCommand(WPARAM w, LPARAM l) {
  // The low word is the control id and the high word the notification code. Only a selection
  // change in the language box is handled here and answered with TRUE; everything else goes to
  // CDialog.
  if (LOWORD(static_cast<std::uintptr_t>(w)) == IDC_ABOUT_LANGUAGES &&
      HIWORD(static_cast<std::uintptr_t>(w)) == CBN_SELCHANGE) {
    OnLanguageChanged();
    return TRUE;
  }
  return CDialog::OnCommand(w, l);
}

HBRUSH About::OnCtlColor(CDC* dc, CWnd* /*window*/, UINT /*kind*/) {
  if (dc != nullptr) {
    dc->SetBkColor(kWhite);
  }
  // The brush belongs to the dialog and lives as long as it does, so the same handle can be
  // returned on every call.
  return static_cast<HBRUSH>(white_brush_);
}
