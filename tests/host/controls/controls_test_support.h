// Commands that record what the controls ask of them, a band site that
// records focus changes, and helpers to read toolbar buttons and menus.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "band_test_support.h"
#include "platform/com/object.h"
#include "platform/ui/menu.h"

namespace controls_test {

using band_test::BandTest;
using band_test::FrameCommands;

// Records every call a control makes on it.
class RecordingCommand : public CommandC {
 public:
  explicit RecordingCommand(const char* name = "Test.Recording", bool enabled = true) {
    SetName(name);
    SetEnabled(enabled);
  }
  void SetItems(std::vector<std::u16string> items, int selected) {
    items_.items = std::move(items);
    items_.selected = selected;
    CommandC::SetText(selected >= 0 ? items_.items[static_cast<std::size_t>(selected)] : text_);
    // SetText notifies TextChanged; the list itself is announced here.
    const std::vector<CommandObserverI*> observers = observers_;
    for (CommandObserverI* observer : observers) observer->SelectionChanged();
  }
  void Execute() override {
    ++runs;
    popup_open_in_execute = quorvia::ui::OpenPopupMenu() != nullptr;
  }
  void OnTextSelected(std::u16string text) override { selected_texts.push_back(std::move(text)); }
  void OnDropDownList() override { ++list_openings; }
  void OnNotify() override { ++notifications; }
  void OnHotItemEntered(ControlI*) override { events.push_back("entered"); }
  void OnHotItemLeft(ControlI*) override { events.push_back("left"); }
  void Update() override {
    ++updates;
    popup_open_in_update = quorvia::ui::OpenPopupMenu() != nullptr;
  }

  int runs = 0;
  int updates = 0;
  int list_openings = 0;
  int notifications = 0;
  bool popup_open_in_execute = false;
  bool popup_open_in_update = false;
  std::vector<std::u16string> selected_texts;
  std::vector<std::string> events;
};

// Counts the notifications a command sends.
class CountingObserver : public CommandObserverI {
 public:
  void EnabledChanged() override {}
  void ImageChanged() override {}
  void TooltipChanged() override {}
  void TextChanged() override { ++text; }
  void SelectionChanged() override { ++selection; }
  void CheckedChanged() override {}
  int text = 0;
  int selection = 0;
};

// The band site: records every focus change the band reports.
class FocusSite : public quorvia::ComObjectRootEx<quorvia::ComMultiThreadModel>, public IInputObjectSite {
 public:
  static const quorvia::InterfaceEntry* InterfaceTable() {
    return quorvia::InterfaceTableOf<FocusSite, IInputObjectSite>();
  }
  HRESULT OnFocusChangeIS(IUnknown*, BOOL set_focus) override {
    changes.push_back(set_focus != FALSE);
    return S_OK;
  }
  std::vector<bool> changes;
};

class ControlsTest : public BandTest {
 protected:
  void SetUp() override {
    site_ = quorvia::ComPtr<FocusSite>(quorvia::MakeComObject<FocusSite>());
    band_site_ = site_.Get();
    BandTest::SetUp();
  }
  void TearDown() override {
    BandTest::TearDown();
    recording_.clear();
  }

  RecordingCommand& NewRecording(const char* name = "Test.Recording") {
    recording_.push_back(std::make_unique<RecordingCommand>(name));
    return *recording_.back();
  }

  TBBUTTON Button(int index) {
    TBBUTTON button{};
    SendMessageW(toolbar_, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button));
    return button;
  }

  static std::u16string MenuText(HMENU menu, int position) {
    char16_t buffer[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), buffer, 128, MF_BYPOSITION);
    return buffer;
  }

  // A window's rectangle in the band's client coordinates.
  RECT InBand(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, toolbar_, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }

  static std::u16string TextOf(HWND window) {
    std::u16string text;
    CWnd::FromHandle(window)->GetWindowText(text);
    return text;
  }

  quorvia::ComPtr<FocusSite> site_;
  // Declared after the band's commands: they go after the band as well.
  std::vector<std::unique_ptr<RecordingCommand>> recording_;
};

}  // namespace controls_test
