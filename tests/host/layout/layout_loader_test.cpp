// The layout loader over real documents, a real settings store and a real
// band.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "host/controls/button_control.h"
#include "layout_test_support.h"
#include "platform/ui/menu.h"

namespace layout_test {
namespace {

using quorvia::ComPtr;
using quorvia::ui::PumpUntilIdle;

// Gives the layout namespace as UTF-8, so it can be spliced into document text.
std::string Ns() { return quorvia::Utf16ToUtf8(kLayoutNamespace); }

TEST_F(LayoutTest, ProductDocumentIsUtf8WithDeclarationAndDefaultNamespace) {
  std::string bytes;
  ASSERT_TRUE(quorvia::LoadResAddress(u"res://LayoutTestCore.dll/HTML/TOOLBANDLAYOUT.XML", bytes));
  // rfind with position 0 tests for a prefix: the bytes must begin with the UTF-8 byte-order mark
  // followed by the declaration.
  EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  EXPECT_NE(bytes.find("<toolband xmlns=\"" + Ns() + "\" name=\"Quorvia Harbinel\">"), std::string::npos);
}

TEST_F(LayoutTest, ProductLayoutBuildsTheIndicatorMenu) {
  ASSERT_TRUE(LoadLayout(band_, &context_));
  PumpUntilIdle();
  // Children are indented two spaces under their menu. The separator inside the menu dumps like a
  // top-level separator.
  EXPECT_EQ(Dump(band_),
            "6 00000000 2 666 Quorvia.PageIndicator 'Current site indicator'\n"
            "  2 00000008 1 0 Quorvia.TurnOFF 'Turn Off Harbinel'\n"
            "  0 40000000 0 0  ''\n"
            "  2 00000000 1 0 Quorvia.Help 'Help...'\n"
            "  2 00000000 1 0 Quorvia.About 'About Quorvia Harbinel'\n");
  // A split button whose items follow the menu's own identifier, with a
  // real separator item.
  TBBUTTON button{};
  SendMessageW(toolbar_, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&button));
  // The indicator is toolbar button 1. It has BTNS_DROPDOWN without BTNS_WHOLEDROPDOWN, which
  // makes it a split button.
  EXPECT_EQ(button.idCommand, 1);
  EXPECT_EQ(button.fsStyle & (BTNS_DROPDOWN | BTNS_WHOLEDROPDOWN), BTNS_DROPDOWN);
  EXPECT_GE(button.iBitmap, 0);  // the indicator picture, from the core's resources
  ControlList top;
  band_->ListControls(top);
  HMENU popup = static_cast<MenuControlC*>(top[0])->GetPopupMenu();
  // The menu items take ids 2, 3 and 4 after the button's id 1. The separator at position 1 takes
  // no id.
  ASSERT_EQ(GetMenuItemCount(popup), 4);
  EXPECT_EQ(GetMenuItemID(popup, 0), 2u);
  EXPECT_EQ(GetMenuState(popup, 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  EXPECT_EQ(GetMenuItemID(popup, 2), 3u);
  EXPECT_EQ(GetMenuItemID(popup, 3), 4u);

  // The document was stored as the user's copy.
  std::string stored = StoredBytes();
  ASSERT_FALSE(stored.empty());
  // The stored copy must match the product document under SameLayout, not merely be present.
  ComPtr<IXMLDOMDocument> copy = ReadStoredCopy(HKEY_CURRENT_USER, kStoreKey, kStoreValue);
  ASSERT_TRUE(copy);
  ComPtr<IXMLDOMDocument> product = NewLayoutDocument(true);
  VARIANT_BOOL ok = VARIANT_FALSE;
  product->load(CComVariant(quorvia::Utf8ToUtf16(kProductLayoutUrl)), &ok);
  EXPECT_TRUE(SameLayout(product.Get(), copy.Get()));
}

// name labels the generated test, children goes inside the layout root, and dump is the exact
// expected Dump text.
struct ElementCase {
  const char* name;
  std::string children;
  std::string dump;
};

// Makes gtest print only the case name instead of the whole struct.
void PrintTo(const ElementCase& c, std::ostream* out) { *out << c.name; }

class LayoutElementTest : public LayoutTest, public ::testing::WithParamInterface<ElementCase> {};

// Each case writes its own document, so the dump shows only what these elements build.
TEST_P(LayoutElementTest, BuildsTheControlsTheElementsAskFor) {
  context_.url = WriteLayout(GetParam().children);
  ASSERT_TRUE(LoadLayout(band_, &context_));
  PumpUntilIdle();
  EXPECT_EQ(Dump(band_), GetParam().dump);
}

// disabled is read like atoi: '1' and ' -2x' (which gives -2) disable a control, 'yes' (which
// gives 0) does not. The yes-valued flags accept only lower case. The 4 bit appears only on the
// first image menu that has no command, no shown caption and no other flag. The unknown command
// and the widget are skipped, and the others keep their order.
INSTANTIATE_TEST_SUITE_P(
    Elements, LayoutElementTest,
    ::testing::Values(
        ElementCase{"empty_root", "", ""},
        ElementCase{"disabled_number_and_word",
                    "<button command='Test.A' caption='A' disabled='1'/>"
                    "<button command='Test.A' caption='B' disabled='yes'/>"
                    "<button command='Test.A' caption='C' disabled=' -2x'/>",
                    "2 80000000 0 0 Test.A 'A'\n2 00000000 0 0 Test.A 'B'\n2 80000000 0 0 Test.A 'C'\n"},
        ElementCase{"yes_is_lower_case_only",
                    "<button command='Test.A' caption='A' toggle-button='Yes' show-caption='Yes' auto-size='YES'/>"
                    "<button command='Test.A' caption='B' toggle-button='yes' show-caption='yes' auto-size='yes' "
                    "fixed-list='yes'/>",
                    "2 00000000 0 0 Test.A 'A'\n2 0000000b 1 0 Test.A 'B'\n"},
        ElementCase{"image_only_first_menu", "<menu image='301'/><menu image='301'/>",
                    "6 40000004 2 301 ToolBand.Nop ''\n6 40000000 2 301 ToolBand.Nop ''\n"},
        ElementCase{"image_only_not_with_a_shown_caption",
                    "<menu image='301' caption='M' show-caption='yes'/>",
                    "6 40000000 3 301 ToolBand.Nop 'M'\n"},
        ElementCase{"image_only_not_with_a_command", "<menu image='301' command='Test.A'/>",
                    "6 00000000 2 301 Test.A ''\n"},
        ElementCase{"image_only_not_with_other_flags", "<menu image='301' auto-size='yes'/>",
                    "6 40000001 2 301 ToolBand.Nop ''\n"},
        ElementCase{"label_without_command_runs_nop", "<label caption='Rating'/>",
                    "1 40000000 0 0 ToolBand.Nop 'Rating'\n"},
        ElementCase{"unknown_command_and_element_skipped",
                    "<button command='Test.A' caption='A'/><button command='No.Such' caption='X'/>"
                    "<widget command='Test.B'/><button command='Test.C' caption='C'/>",
                    "2 00000000 0 0 Test.A 'A'\n2 00000000 0 0 Test.C 'C'\n"},
        ElementCase{"numbers_read_like_atoi", "<button command='Test.A' caption='A' image='  +301px'/>",
                    "2 00000000 2 301 Test.A 'A'\n"},
        ElementCase{"every_type_and_nested_menus",
                    "<separator/><label command='Test.A' caption='L'/><button command='Test.B' caption='B'/>"
                    "<edit command='Test.A'/><read-only command='Test.A'/>"
                    "<combo-box command='Test.C' fixed-list='yes'/>"
                    "<menu command='Test.A' caption='M'><button command='Test.B' caption='I'/><separator/>"
                    "<edit command='Test.A'/><menu caption='S'><button command='Test.C' caption='D'/></menu>"
                    "</menu>",
                    "0 40000000 0 0  ''\n1 00000000 0 0 Test.A 'L'\n2 00000000 0 0 Test.B 'B'\n"
                    "3 00000000 0 0 Test.A ''\n4 00000000 0 0 Test.A ''\n5 00000002 0 0 Test.C ''\n"
                    "6 00000000 0 0 Test.A 'M'\n  2 00000000 0 0 Test.B 'I'\n  0 40000000 0 0  ''\n"
                    "  6 40000000 0 0 ToolBand.Nop 'S'\n    2 00000000 0 0 Test.C 'D'\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each element gets a toolbar button, with ids 1 to 7 in document order.
TEST_F(LayoutTest, EveryTypeGetsItsButtonAndWindowInOrder) {
  context_.url = WriteLayout(
      "<separator/><label command='Test.A' caption='L'/><button command='Test.B' caption='B' show-caption='yes'/>"
      "<edit command='Test.A' width='60'/><read-only command='Test.A' width='50'/>"
      "<combo-box command='Test.C' width='70'/><menu command='Test.A' caption='M' show-caption='yes'/>");
  ASSERT_TRUE(LoadLayout(band_, &context_));
  PumpUntilIdle();
  EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  // The edit box, read-only field and combo box sit on BTNS_SEP buttons. The label has
  // BTNS_SHOWTEXT, and the menu combines dropdown, autosize and showtext.
  const BYTE styles[] = {BTNS_SEP, BTNS_SHOWTEXT, BTNS_AUTOSIZE | BTNS_SHOWTEXT, BTNS_SEP, BTNS_SEP, BTNS_SEP,
                         BTNS_DROPDOWN | BTNS_AUTOSIZE | BTNS_SHOWTEXT};
  ControlList controls;
  band_->ListControls(controls);
  for (int i = 0; i < 7; ++i) {
    TBBUTTON button{};
    SendMessageW(toolbar_, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button));
    EXPECT_EQ(button.fsStyle, styles[i]) << i;
    CWnd* window = controls[static_cast<std::size_t>(i)]->GetControlWindow();
    // Windows are expected only at indexes 1, 3, 4 and 5 (label, edit, read-only, combo box), each
    // one a child of the toolbar.
    bool has_window = i == 1 || (i >= 3 && i <= 5);
    EXPECT_EQ(window != nullptr, has_window) << i;
    if (window != nullptr) {
      EXPECT_EQ(::GetParent(window->m_hWnd), toolbar_) << i;
    }
  }
}

// A missing module, a missing resource and a truncated file each still make LoadLayout return
// true. The band then holds a single Nop label whose caption names the URL.
TEST_F(LayoutTest, UnloadableLayoutsShowOneLabel) {
  struct Case {
    std::string url;
    std::string message;
  };
  std::string broken = WriteFile("broken.xml", "<toolband><button");
  const Case cases[] = {
      {"res://MissingCore.dll/ToolBandLayout.xml",
       "Unable to parse XML document res://MissingCore.dll/ToolBandLayout.xml."},
      {"res://LayoutTestCore.dll/NoSuchLayout.xml",
       "Unable to parse XML document res://LayoutTestCore.dll/NoSuchLayout.xml."},
      {broken, "Unable to parse XML document " + broken + "."},
  };
  for (const Case& c : cases) {
    // Emptying the band before each case means the count of one measures only this load.
    band_->RemoveAllControls();
    context_.url = c.url;
    ASSERT_TRUE(LoadLayout(band_, &context_)) << c.url;
    ControlList controls;
    band_->ListControls(controls);
    ASSERT_EQ(controls.size(), 1u) << c.url;
    EXPECT_EQ(controls[0]->GetType(), TYPE_LABEL);
    EXPECT_EQ(CommandName(controls[0]->GetCommand()), "ToolBand.Nop");
    EXPECT_EQ(quorvia::Utf16ToUtf8(controls[0]->GetControl()->GetCaption()), c.message);
  }
  EXPECT_TRUE(StoredBytes().empty());  // nothing loaded, nothing stored
}

// Unlike an unparsable document, an empty URL or a toolband root outside the layout namespace
// returns false and adds no control. This covers a root in another namespace and a root in none.
TEST_F(LayoutTest, NoUrlOrNoToolbandRootBuildsNothing) {
  context_.url = "";
  EXPECT_FALSE(LoadLayout(band_, &context_));
  context_.url = WriteFile("other.xml", "<toolband xmlns='urn:other'><button command='Test.A'/></toolband>");
  EXPECT_FALSE(LoadLayout(band_, &context_));
  context_.url = WriteFile("plain.xml", "<toolband><button command='Test.A'/></toolband>");
  EXPECT_FALSE(LoadLayout(band_, &context_));
  ControlList controls;
  band_->ListControls(controls);
  EXPECT_TRUE(controls.empty());
}

struct SameCase {
  const char* name;
  std::string a;
  std::string b;
  bool same;
};

void PrintTo(const SameCase& c, std::ostream* out) { *out << c.name; }

class SameLayoutTest : public LayoutTest, public ::testing::WithParamInterface<SameCase> {};

// Each pair is compared in both orders, so the result must not depend on argument order.
TEST_P(SameLayoutTest, ComparesWhatTheUserCannotChange) {
  auto a = Open(WriteLayout(GetParam().a, "a.xml"));
  auto b = Open(WriteLayout(GetParam().b, "b.xml"));
  EXPECT_EQ(SameLayout(a.Get(), b.Get()), GetParam().same);
  EXPECT_EQ(SameLayout(b.Get(), a.Get()), GetParam().same);
}

// disabled, show-caption and element names are ignored, and a missing attribute equals an empty
// one. Caption, a nested tooltip and the child count all count. width is compared as text, so '10'
// and '010' differ.
INSTANTIATE_TEST_SUITE_P(
    Pairs, SameLayoutTest,
    ::testing::Values(
        SameCase{"disabled_only", "<menu command='Test.A'/><button caption='B'/>",
                 "<menu command='Test.A'/><button caption='B' disabled='1'/>", true},
        SameCase{"show_caption_only", "<button caption='B' show-caption='yes'/>", "<button caption='B'/>", true},
        SameCase{"element_names_do_not_count", "<button caption='B'/>", "<menu caption='B'/>", true},
        SameCase{"missing_equals_empty", "<button caption=''/>", "<button/>", true},
        SameCase{"caption_changed", "<button caption='B'/>", "<button caption='C'/>", false},
        SameCase{"nested_tooltip_changed", "<menu><button tooltip='x'/></menu>", "<menu><button tooltip='y'/></menu>",
                 false},
        SameCase{"child_added", "<menu><button/></menu>", "<menu><button/><separator/></menu>", false},
        SameCase{"width_changed", "<edit width='10'/>", "<edit width='010'/>", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The second root is in no namespace, so SameLayout finds no layout root there and reports the
// documents as the same despite the different caption.
TEST_F(LayoutTest, DocumentWithoutRootCountsAsTheSame) {
  auto a = Open(WriteLayout("<button caption='B'/>", "a.xml"));
  auto b = Open(WriteFile("b.xml", "<toolband><button caption='Other'/></toolband>"));
  EXPECT_TRUE(SameLayout(a.Get(), b.Get()));
}

TEST_F(LayoutTest, StoredCopyKeepsHiddenControlsUntilTheDocumentChanges) {
  std::string children = "<button command='Test.A' caption='A'/><button command='Test.B' caption='B'/>";
  context_.url = WriteLayout(children);
  ASSERT_TRUE(LoadLayout(band_, &context_));
  // The user hides the second control (as the layout dialog stores it).
  ComPtr<IXMLDOMDocument> stored = ReadStoredCopy(HKEY_CURRENT_USER, kStoreKey, kStoreValue);
  ASSERT_TRUE(stored);
  // The toolband: prefix selects elements in the layout namespace; [2] picks the second button.
  ComPtr<IXMLDOMNode> second = SelectLayoutNode(stored.Get(), u"/toolband:toolband/toolband:button[2]");
  ComPtr<IXMLDOMElement> element;
  ASSERT_EQ(second->QueryInterface(&element), S_OK);
  element->setAttribute(CComBSTR(u"disabled"), CComVariant(u"1"));
  // Written back the same way the dialog stores a hidden control.
  ASSERT_TRUE(SaveStoredCopy(stored.Get(), HKEY_CURRENT_USER, kStoreKey, kStoreValue));

  // Next start: a document that differs only in show-caption keeps it.
  band_->RemoveAllControls();
  context_.url = WriteLayout("<button command='Test.A' caption='A' show-caption='yes'/>"
                             "<button command='Test.B' caption='B'/>");
  ASSERT_TRUE(LoadLayout(band_, &context_));
  // B stays disabled, and A's line shows no effect of show-caption: the band is built from the
  // kept copy.
  EXPECT_EQ(Dump(band_), "2 00000000 0 0 Test.A 'A'\n2 80000000 0 0 Test.B 'B'\n");

  // A changed caption replaces the stored copy and with it the choice.
  band_->RemoveAllControls();
  // A changed caption fails SameLayout, so the new document replaces the stored copy, and B's
  // disabled flag is lost with it.
  context_.url = WriteLayout("<button command='Test.A' caption='Renamed'/><button command='Test.B' caption='B'/>");
  ASSERT_TRUE(LoadLayout(band_, &context_));
  EXPECT_EQ(Dump(band_), "2 00000000 0 0 Test.A 'Renamed'\n2 00000000 0 0 Test.B 'B'\n");
  EXPECT_NE(StoredBytes().find("Renamed"), std::string::npos);
}

TEST_F(LayoutTest, BrokenStoredCopyHealsOnTheNextStart) {
  // The cases are bytes that are not XML, empty bytes, a wrong root, a root without the namespace,
  // a DOCTYPE with an entity even in the right namespace, and raw binary.
  const std::string broken[] = {
      "not xml at all",
      "",
      "<?xml version='1.0'?><settings><button command='Test.A'/></settings>",
      "<toolband name='Quorvia Harbinel'><menu command='Quorvia.PageIndicator'/></toolband>",
      "<!DOCTYPE toolband [<!ENTITY e 'x'>]><toolband xmlns='" + Ns() + "'>&e;</toolband>",
      std::string("\0\1\2\3", 4),
  };
  for (const std::string& bytes : broken) {
    StoreBytes(bytes);
    EXPECT_FALSE(ReadStoredCopy(HKEY_CURRENT_USER, kStoreKey, kStoreValue));
    band_->RemoveAllControls();
    // The default URL loads the product layout in place of the rejected copy, which builds its one
    // PageIndicator control.
    ASSERT_TRUE(LoadLayout(band_, &context_));
    ControlList controls;
    band_->ListControls(controls);
    ASSERT_EQ(controls.size(), 1u) << bytes;
    EXPECT_EQ(CommandName(controls[0]->GetCommand()), "Quorvia.PageIndicator");
    // The product's document was stored again in its place.
    EXPECT_TRUE(ReadStoredCopy(HKEY_CURRENT_USER, kStoreKey, kStoreValue)) << bytes;
  }
}

TEST_F(LayoutTest, ApplyStoredVisibilityNeverTouchesTheFirstControl) {
  // Returns false when nothing has been stored yet.
  EXPECT_FALSE(ApplyStoredVisibility(band_, &context_));  // nothing stored yet
  context_.url = WriteLayout("<button command='Test.A' caption='A'/><button command='Test.B' caption='B'/>"
                             "<button command='Test.C' caption='C' disabled='1'/>");
  ASSERT_TRUE(LoadLayout(band_, &context_));
  EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2}));
  StoreBytes("<toolband xmlns='" + Ns() +
             "'><button disabled='1'/><button disabled='1'/><button disabled='0'/></toolband>");
  // The stored flags are 1, 1, 0. The first control stays shown despite its '1', button 2 is
  // hidden, and button 3 comes back, giving {1, 3}.
  EXPECT_TRUE(ApplyStoredVisibility(band_, &context_));
  EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 3}));
}

TEST_F(LayoutTest, TemporaryFilesAreMadeExclusivelyAndRemoved) {
  unsigned long thread = static_cast<unsigned long>(GetCurrentThreadId());
  std::string victim = home_ + "/victim.txt";
  std::ofstream(victim) << "keep me";
  // A link planted under the first name, and a file under the second.
  std::string first = temp_ + "/tmp00000." + std::to_string(thread) + ".xml";
  std::string second = temp_ + "/tmp00001." + std::to_string(thread) + ".xml";
  ASSERT_EQ(symlink(victim.c_str(), first.c_str()), 0);
  std::ofstream(second) << "someone else's";

  ASSERT_TRUE(LoadLayout(band_, &context_));  // writes the stored copy
  ASSERT_TRUE(ReadStoredCopy(HKEY_CURRENT_USER, kStoreKey, kStoreValue));
  EXPECT_EQ(ReadFileBytes(victim), "keep me");
  EXPECT_EQ(ReadFileBytes(second), "someone else's");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(temp_)) left.push_back(entry.path().string());
  std::sort(left.begin(), left.end());
  // Neither taken name is written through. The temporary file the load used is gone, so only the
  // two taken names remain.
  EXPECT_EQ(left, (std::vector<std::string>{first, second}));
}

TEST_F(LayoutTest, WithoutATemporaryFolderTheDocumentIsStillUsed) {
  // TMPDIR points at a folder that does not exist, so no copy can be written. The layout still
  // builds its single control, and nothing is stored.
  setenv("TMPDIR", (home_ + "/no-such-folder").c_str(), 1);
  ASSERT_TRUE(LoadLayout(band_, &context_));
  ControlList controls;
  band_->ListControls(controls);
  EXPECT_EQ(controls.size(), 1u);
  EXPECT_TRUE(StoredBytes().empty());
}

}  // namespace
}  // namespace layout_test
