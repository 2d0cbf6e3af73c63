// The browser hook on a real browser object: its site, the page processor
// run once per top-level document whatever the order of the document's
// readyState and the browser's DocumentComplete, the first-run placement,
// the new-row setting, and what it answers when asked oddly.
#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "browser/browser_window.h"
#include "browser/web_browser.h"
#include "host/context/host_globals.h"
#include "host/hook/hook.h"
#include "platform/html/html_document.h"
#include "platform/registry/registry_api.h"
#include "platform/text/convert.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/rebar.h"

namespace {

namespace fs = std::filesystem;
using quorvia::ComPtr;

// The window side of the browser object: counts the bars it is asked to show.
class CountingHost : public BrowserHost {
 public:
  HRESULT ShowBrowserBar(const std::u16string& clsid, bool show) override {
    if (show) shown.push_back(clsid);
    return S_OK;
  }
  void Quit() override {}
  std::vector<std::u16string> shown;
};

// A site whose every query fails with an unexpected error.
class BrokenSite : public quorvia::ComObjectRootEx<quorvia::ComSingleThreadModel>, public IOleWindow {
 public:
  static const quorvia::InterfaceEntry* InterfaceTable() { return quorvia::InterfaceTableOf<BrokenSite, IOleWindow>(); }
  HRESULT GetWindow(HWND*) override { return E_FAIL; }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
};

// A site that fails the input-object query with an error other than "no
// such interface".
class FailingSite : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown) {
      *out = this;
      return S_OK;
    }
    return iid == quorvia::IIDOf<IInputObjectSite>() ? E_UNEXPECTED : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
};

class HookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hook-test-XXXXXX";
    folder_ = mkdtemp(pattern);
    fs::create_directories(folder_ + "/home");
    fs::create_directories(folder_ + "/host");
    setenv("QUORVIA_HOME", (folder_ + "/home").c_str(), 1);
    for (const char* document : {"config.xml", "English.xml"}) {
      fs::copy_file(std::string(QUORVIA_OUTPUT_DIR) + "/" + document, folder_ + "/host/" + document);
    }
    // The plug-in's "Quorvia.PageProcessor" counts the runs in place of the core's.
    fs::copy_file(std::string(HOOK_TEST_PLUGINS) + "/libContextTestPluginB.so", folder_ + "/host/libPluginB.so");
    SetHostPath(folder_ + "/host/libQuorviaIE.so");
    static bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &DefWindowProcW;
      wc.lpszClassName = u"IEFrame";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    frame_ = CreateWindowExW(0, u"IEFrame", u"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 200, nullptr,
                             nullptr, nullptr, nullptr);
    rebar_ = CreateWindowExW(0, REBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 700, 30, frame_, nullptr,
                             nullptr, nullptr);
    browser_ = quorvia::MakeComObject<WebBrowser>();
    browser_->Init(nullptr, &host_, nullptr);
    page_ = folder_ + "/page.html";
    std::ofstream(page_) << "<html><body><iframe src=\"frame.html\"></iframe></body></html>";
    std::ofstream(folder_ + "/frame.html") << "<html><body>inner</body></html>";
  }
  void TearDown() override {
    browser_->FireQuit();
    for (auto& hook : hooks_) hook->SetSite(nullptr);
    hooks_.clear();
    if (IsWindow(frame_)) DestroyWindow(frame_);
    quorvia::ui::PumpUntilIdle();
    browser_->Close();
    browser_ = nullptr;
    unsetenv("QUORVIA_HOME");
    fs::remove_all(folder_);
  }

  // A hook given its site and docked, as the browser does it.
  quorvia::ComObject<HookC>* NewHook() {
    auto hook = quorvia::MakeComObject<HookC>();
    auto site = quorvia::MakeComObject<ToolbarSite>();
    site->Init(rebar_, browser_.Get());
    EXPECT_EQ(hook->SetSite(static_cast<IOleWindow*>(site.Get())), S_OK);
    HWND band = nullptr;
    hook->GetWindow(&band);
    EXPECT_NE(band, nullptr);
    REBARBANDINFO insert{};
    insert.cbSize = sizeof insert;
    insert.fMask = RBBIM_CHILD | RBBIM_CHILDSIZE;
    insert.hwndChild = band;
    insert.cyMinChild = 22;
    SendMessageW(rebar_, RB_INSERTBAND, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&insert));
    hooks_.push_back(hook);
    return hooks_.back().Get();
  }

  // How often the page processor ran.
  int Runs() {
    void* plugin = dlopen((folder_ + "/host/libPluginB.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (plugin == nullptr) return -1;
    auto runs = reinterpret_cast<int (*)()>(dlsym(plugin, "PluginRuns"));
    int value = runs != nullptr ? runs() : -2;
    dlclose(plugin);
    return value;
  }

  HRESULT Fire(quorvia::ComObject<HookC>* hook, DISPID id, IDispatch* who) {
    CComVariant url(u"file:///page");
    VARIANT arguments[2];
    VariantInit(&arguments[0]);
    arguments[0].vt = VT_BYREF | VT_VARIANT;
    arguments[0].pvarVal = &url;
    VariantInit(&arguments[1]);
    arguments[1].vt = VT_DISPATCH;
    arguments[1].pdispVal = who;
    DISPPARAMS params{arguments, nullptr, who != nullptr ? 2u : 0u, 0};
    return static_cast<IIEHook*>(hook)->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                                               nullptr);
  }

  IHTMLDocument2* Document() { return browser_->Document(); }

  std::string folder_;
  std::string page_;
  HWND frame_ = nullptr;
  HWND rebar_ = nullptr;
  CountingHost host_;
  ComPtr<WebBrowserObject> browser_;
  std::vector<ComPtr<quorvia::ComObject<HookC>>> hooks_;
};

TEST_F(HookTest, EveryOrderRunsThePageProcessorOncePerTopDocument) {
  quorvia::ComObject<HookC>* hook = NewHook();
  std::string error;
  // The browser's own order: readyState "complete", then DocumentComplete
  // for the inner frame and the page.
  ASSERT_TRUE(browser_->Open(quorvia::Utf8ToUtf16("file://" + page_), &error)) << error;
  ASSERT_EQ(browser_->Frames().size(), 1u);
  EXPECT_EQ(Runs(), 1);

  // DocumentComplete first: it runs the processor and detaches the
  // listener, so the later "complete" does nothing.
  EXPECT_EQ(Fire(hook, DISPID_DOWNLOADCOMPLETE, browser_->AsDispatch()), S_OK);
  EXPECT_EQ(Fire(hook, DISPID_DOCUMENTCOMPLETE, browser_->AsDispatch()), S_OK);
  EXPECT_EQ(Runs(), 2);
  quorvia::SetReadyState(Document(), u"complete");
  EXPECT_EQ(Runs(), 2);

  // An inner frame's DocumentComplete does nothing; the page's "complete"
  // runs it once, a second "complete" not again.
  Fire(hook, DISPID_DOWNLOADCOMPLETE, browser_->AsDispatch());
  Fire(hook, DISPID_DOCUMENTCOMPLETE, browser_->Frames()[0]->AsDispatch());
  EXPECT_EQ(Runs(), 2);
  quorvia::SetReadyState(Document(), u"interactive");
  EXPECT_EQ(Runs(), 2);
  quorvia::SetReadyState(Document(), u"complete");
  quorvia::SetReadyState(Document(), u"complete");
  EXPECT_EQ(Runs(), 3);
  // The top DocumentComplete after the listener ran does nothing either.
  Fire(hook, DISPID_DOCUMENTCOMPLETE, browser_->AsDispatch());
  EXPECT_EQ(Runs(), 3);
}

TEST_F(HookTest, OddEventArgumentsAreNotRead) {
  quorvia::ComObject<HookC>* hook = NewHook();
  IIEHook* events = hook;
  EXPECT_EQ(events->Invoke(DISPID_DOCUMENTCOMPLETE, GUID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
            E_INVALIDARG);
  VARIANT one;
  VariantInit(&one);
  one.vt = VT_DISPATCH;
  one.pdispVal = browser_->AsDispatch();
  DISPPARAMS short_params{&one, nullptr, 1, 0};
  EXPECT_EQ(events->Invoke(DISPID_DOCUMENTCOMPLETE, GUID_NULL, 0, DISPATCH_METHOD, &short_params, nullptr, nullptr,
                           nullptr),
            S_OK);
  VARIANT two[2];
  VariantInit(&two[0]);
  VariantInit(&two[1]);
  two[1].vt = VT_I4;
  two[1].lVal = 42;
  DISPPARAMS not_an_object{two, nullptr, 2, 0};
  EXPECT_EQ(events->Invoke(DISPID_DOCUMENTCOMPLETE, GUID_NULL, 0, DISPATCH_METHOD, &not_an_object, nullptr, nullptr,
                           nullptr),
            S_OK);
  EXPECT_EQ(Runs(), 0);
}

TEST_F(HookTest, FirstRunPutsTheBandInViewOncePerUser) {
  NewHook();
  std::string error;
  ASSERT_TRUE(browser_->Open(quorvia::Utf8ToUtf16("file://" + page_), &error)) << error;
  ASSERT_TRUE(browser_->Open(quorvia::Utf8ToUtf16("file://" + page_), &error)) << error;
  EXPECT_EQ(host_.shown, std::vector<std::u16string>{u"{3A7C5E10-8B2D-4F61-9C34-1E5D7A9B0C21}"});
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvia\\Quorvia", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  char value[16] = {};
  DWORD size = sizeof value;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "FirstRun", nullptr, &type, reinterpret_cast<BYTE*>(value), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_STREQ(value, "No");

  // Another toolbar of the same user: nothing more.
  NewHook();
  ASSERT_TRUE(browser_->Open(quorvia::Utf8ToUtf16("file://" + page_), &error)) << error;
  EXPECT_EQ(host_.shown.size(), 1u);
}

TEST_F(HookTest, NewRowSettingAndSiteAnswers) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvia\\Harbinel\\Toolbar", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, u"Newline", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"0"), 4);
  auto as_text = quorvia::MakeComObject<HookC>();
  EXPECT_TRUE(as_text->GetNewRow());  // a string is no number: on
  DWORD off = 0;
  RegSetValueExW(key, u"Newline", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off);
  RegCloseKey(key);
  auto as_number = quorvia::MakeComObject<HookC>();
  EXPECT_FALSE(as_number->GetNewRow());

  void* site = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(as_number->GetSite(quorvia::IIDOf<IUnknown>(), &site), E_FAIL);
  EXPECT_EQ(site, nullptr);
  EXPECT_EQ(as_number->GetSite(quorvia::IIDOf<IUnknown>(), nullptr), E_POINTER);

  // A site that fails unexpectedly: the error comes back, no exception
  // leaves the call.
  FailingSite failing;
  EXPECT_EQ(as_number->SetSite(&failing), E_UNEXPECTED);

  // A site without a window gives no band and no exception.
  auto broken = quorvia::MakeComObject<BrokenSite>();
  EXPECT_EQ(as_number->SetSite(static_cast<IOleWindow*>(broken.Get())), E_FAIL);
  HWND window = reinterpret_cast<HWND>(0x1);
  as_number->GetWindow(&window);
  EXPECT_EQ(window, nullptr);
}

}  // namespace
