#include "browser/browser_window.h"

#include "browser/chromium/chromium_engine.h"
#include "platform/com/desk_band.h"
#include "platform/com/guid.h"
#include "platform/com/service_provider.h"
#include "platform/registry/registry_api.h"
#include "platform/text/convert.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/rebar.h"
#include "platform/ui/window.h"

using quorvia::ComPtr;

namespace {

constexpr char16_t kToolbarKey[] = u"Software\\Microsoft\\Internet Explorer\\Toolbar";
constexpr char16_t kShownKey[] = u"Software\\Quorvia\\Browser\\Toolbars";
constexpr char16_t kFrameClass[] = u"IEFrame";

using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFn = HRESULT (*)();

const char16_t* FrameClass() {
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = kFrameClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return kFrameClass;
}

// The library registered for a class, or empty.
std::u16string LibraryOf(const std::u16string& clsid) {
  std::u16string key = u"CLSID\\" + clsid + u"\\InprocServer32";
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return {};
  char16_t path[4096] = {};
  DWORD size = sizeof path - sizeof(char16_t);
  DWORD type = 0;
  LONG result = RegQueryValueExW(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS || type != REG_SZ) return {};
  return path;
}

// The user's choice for a toolbar: shown unless turned off.
bool IsShown(const std::u16string& clsid) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kShownKey, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return true;
  DWORD value = 1;
  DWORD size = sizeof value;
  DWORD type = 0;
  LONG result = RegQueryValueExW(handle, clsid.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(handle);
  return result != ERROR_SUCCESS || type != REG_DWORD || value != 0;
}

void RecordShown(const std::u16string& clsid, bool shown) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kShownKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                      &handle, nullptr) != ERROR_SUCCESS) {
    return;
  }
  DWORD value = shown ? 1 : 0;
  RegSetValueExW(handle, clsid.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(handle);
}

}  // namespace

std::vector<std::u16string> RegisteredToolbars() {
  std::vector<std::u16string> clsids;
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kToolbarKey, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return clsids;
  for (DWORD index = 0;; ++index) {
    char16_t name[256] = {};
    DWORD name_size = 256;
    LONG result = RegEnumValueW(handle, index, name, &name_size, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result == ERROR_SUCCESS) clsids.emplace_back(name, name_size);
  }
  RegCloseKey(handle);
  return clsids;
}

BrowserWindow::BrowserWindow(const PageArchive* archive, EngineKind engine)
    : archive_(archive), engine_kind_(engine) {}

BrowserWindow::~BrowserWindow() { Close(); }

bool BrowserWindow::Create() {
  frame_ = CreateWindowExW(0, FrameClass(), u"Quorvia Browser", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1024, 768,
                           nullptr, nullptr, nullptr, nullptr);
  if (frame_ == nullptr) {
    messages_.push_back("cannot create the browser's window");
    return false;
  }
  rebar_ = CreateWindowExW(0, REBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | RBS_VARHEIGHT | RBS_BANDBORDERS, 0,
                           0, 1024, 60, frame_, nullptr, nullptr, nullptr);
  browser_ = quorvia::MakeComObject<WebBrowser>();
  if (rebar_ == nullptr || !browser_) {
    messages_.push_back("cannot create the browser's toolbar area");
    return false;
  }
  browser_->Init(nullptr, this, archive_);
  if (engine_kind_ == EngineKind::kChromium) {
    chromium_ = std::make_unique<quorvia::chromium::ChromiumEngine>(archive_);
    std::string why;
    if (!chromium_->Open(&why)) {
      messages_.push_back(why);
      chromium_.reset();
      return false;
    }
    browser_->SetEngine(chromium_.get());
  }
  for (const std::u16string& clsid : RegisteredToolbars()) {
    if (IsShown(clsid)) Host(clsid);
  }
  quorvia::ui::PumpUntilIdle();
  return true;
}

bool BrowserWindow::Host(const std::u16string& clsid) {
  for (const HostedToolbar& toolbar : toolbars_) {
    if (toolbar.clsid == clsid) return true;
  }
  const std::string name = quorvia::Utf16ToUtf8(clsid);
  CLSID id{};
  if (!quorvia::ParseGuid(clsid, &id)) {
    messages_.push_back("toolbar " + name + ": not a class identifier");
    return false;
  }
  std::u16string path = LibraryOf(clsid);
  if (path.empty()) {
    messages_.push_back("toolbar " + name + ": no library registered");
    return false;
  }
  HostedToolbar toolbar;
  toolbar.clsid = clsid;
  toolbar.library = LoadLibraryW(path.c_str());
  if (toolbar.library == nullptr) {
    messages_.push_back("toolbar " + name + ": cannot load " + quorvia::Utf16ToUtf8(path));
    return false;
  }
  auto get_class_object = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(toolbar.library, "DllGetClassObject"));
  ComPtr<IClassFactory> factory;
  if (get_class_object == nullptr ||
      FAILED(get_class_object(id, quorvia::IIDOf<IClassFactory>(), reinterpret_cast<void**>(&factory))) ||
      !factory ||
      FAILED(factory->CreateInstance(nullptr, quorvia::IIDOf<IObjectWithSite>(),
                                     reinterpret_cast<void**>(&toolbar.object))) ||
      !toolbar.object) {
    factory = nullptr;
    FreeLibrary(toolbar.library);
    messages_.push_back("toolbar " + name + ": its library makes no toolbar of that class");
    return false;
  }
  factory = nullptr;
  toolbar.site = quorvia::MakeComObject<ToolbarSite>();
  toolbar.site->Init(rebar_, browser_.Get());
  if (FAILED(toolbar.object->SetSite(static_cast<IOleWindow*>(toolbar.site.Get())))) {
    messages_.push_back("toolbar " + name + ": refused its site");
  }

  // A desk band is docked in the rebar, on a row of its own when it asks.
  ComPtr<IDeskBand> band;
  HWND window = nullptr;
  if (SUCCEEDED(toolbar.object->QueryInterface(quorvia::IIDOf<IDeskBand>(), reinterpret_cast<void**>(&band))) &&
      band && SUCCEEDED(band->GetWindow(&window)) && window != nullptr) {
    DESKBANDINFO info{};
    info.dwMask = DBIM_MINSIZE | DBIM_MODEFLAGS;
    band->GetBandInfo(0, DBIF_VIEWMODE_NORMAL, &info);
    REBARBANDINFO insert{};
    insert.cbSize = sizeof insert;
    insert.fMask = RBBIM_CHILD | RBBIM_STYLE | RBBIM_CHILDSIZE;
    insert.fStyle = (info.dwModeFlags & DBIMF_BREAK) != 0 ? RBBS_BREAK : 0;
    insert.hwndChild = window;
    insert.cxMinChild = static_cast<UINT>(info.ptMinSize.x > 0 ? info.ptMinSize.x : 0);
    insert.cyMinChild = static_cast<UINT>(info.ptMinSize.y > 0 ? info.ptMinSize.y : 22);
    SendMessageW(rebar_, RB_INSERTBAND, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&insert));
    band->ShowDW(TRUE);
    toolbar.band_window = window;
  }
  toolbars_.push_back(std::move(toolbar));
  return true;
}

void BrowserWindow::Drop(std::size_t index) {
  HostedToolbar toolbar = std::move(toolbars_[index]);
  toolbars_.erase(toolbars_.begin() + static_cast<std::ptrdiff_t>(index));
  if (toolbar.band_window != nullptr && rebar_ != nullptr) {
    UINT count = static_cast<UINT>(SendMessageW(rebar_, RB_GETBANDCOUNT, 0, 0));
    for (UINT i = 0; i < count; ++i) {
      REBARBANDINFO info{};
      info.cbSize = sizeof info;
      info.fMask = RBBIM_CHILD;
      if (SendMessageW(rebar_, RB_GETBANDINFO, i, reinterpret_cast<LPARAM>(&info)) && info.hwndChild == toolbar.band_window) {
        SendMessageW(rebar_, RB_DELETEBAND, i, 0);
        break;
      }
    }
  }
  toolbar.object->SetSite(nullptr);
  toolbar.site->Detach();
  toolbar.site = nullptr;
  toolbar.object = nullptr;  // the last reference
  quorvia::ui::PumpUntilIdle();
  auto can_unload = reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(toolbar.library, "DllCanUnloadNow"));
  if (can_unload == nullptr || can_unload() == S_OK) {
    FreeLibrary(toolbar.library);
  } else {
    messages_.push_back("toolbar " + quorvia::Utf16ToUtf8(toolbar.clsid) + ": its library is still in use");
  }
}

HRESULT BrowserWindow::ShowBrowserBar(const std::u16string& clsid, bool show) {
  RecordShown(clsid, show);
  for (std::size_t i = 0; i < toolbars_.size(); ++i) {
    if (toolbars_[i].clsid == clsid) {
      if (!show) Drop(i);
      return S_OK;
    }
  }
  if (!show) return S_OK;
  for (const std::u16string& registered : RegisteredToolbars()) {
    if (registered == clsid) return Host(clsid) ? S_OK : E_FAIL;
  }
  return E_INVALIDARG;
}

void BrowserWindow::Close() {
  if (frame_ == nullptr && !browser_) return;
  if (browser_) browser_->FireQuit();
  while (!toolbars_.empty()) Drop(toolbars_.size() - 1);
  if (browser_) {
    browser_->Close();
    browser_ = nullptr;
  }
  if (chromium_) {
    chromium_->Close();
    chromium_.reset();
  }
  if (frame_ != nullptr) {
    DestroyWindow(frame_);
    frame_ = nullptr;
    rebar_ = nullptr;
  }
  quorvia::ui::PumpUntilIdle();
}
