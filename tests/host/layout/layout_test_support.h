// A toolbar context for layout tests: the product's commands and a few
// more, the layout URL, the product's store place; layout documents written
// as files; the stored copy read back; a text dump of the band.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "band_test_support.h"
#include "framework/command_set.h"
#include "framework/nop_command.h"
#include "host/controls/menu_control.h"
#include "host/layout/layout_loader.h"
#include "platform/module/module.h"
#include "platform/registry/registry_api.h"
#include "platform/text/convert.h"

namespace layout_test {

using band_test::TestCommand;

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline constexpr char kStoreKey[] = "Software\\Quorvia\\Quorvia";
inline constexpr char kStoreValue[] = "DisabledCommands";
inline constexpr char kProductLayoutUrl[] = "res://LayoutTestCore.dll/ToolBandLayout.xml";

class TestContext : public CommandContainerI {
 public:
  TestContext() {
    for (const char* name : {"Quorvia.PageIndicator", "Quorvia.TurnOFF", "Quorvia.Help", "Quorvia.About", "Test.A",
                             "Test.B", "Test.C"}) {
      commands.AddCommand(new TestCommand(name));
    }
    commands.AddCommand(new NopCmdC());
  }
  CommandI* FindCommand(const char* name) override { return commands.FindCommand(name); }
  std::string GetLayoutUrl() override { return url; }
  void GetLayoutStore(HKEY* root, const char** subkey, const char** value_name) override {
    *root = HKEY_CURRENT_USER;
    *subkey = kStoreKey;
    *value_name = kStoreValue;
  }
  const char* GetBandClsid() override { return "{00000000-0000-0000-0000-000000000000}"; }

  CommandSetC commands;
  std::string url = kProductLayoutUrl;
};

// A band with a layout context. The band's bitmaps come from the test
// library that carries the core library's resources, as they come from the
// core library once the host has loaded it.
class LayoutTest : public band_test::BandTest {
 protected:
  void SetUp() override {
    BandTest::SetUp();
    core_ = LoadLibraryW(u"LayoutTestCore.dll");
    ASSERT_NE(core_, nullptr);
    quorvia::SetInstanceModule(quorvia::ThisModule(), core_);
    temp_ = home_ + "/tmp";
    std::filesystem::create_directories(temp_);
    setenv("TMPDIR", temp_.c_str(), 1);
  }
  void TearDown() override {
    BandTest::TearDown();
    quorvia::SetInstanceModule(quorvia::ThisModule(), nullptr);
    if (core_ != nullptr) FreeLibrary(core_);
    unsetenv("TMPDIR");
  }

  // A layout document of the given children, written as a file; its path.
  std::string WriteLayout(const std::string& children, const std::string& name = "layout.xml") {
    return WriteFile(name, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<toolband xmlns=\"" +
                               quorvia::Utf16ToUtf8(kLayoutNamespace) + "\" name=\"Test\">" + children +
                               "</toolband>\n");
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = home_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The stored copy's bytes, empty when there is none.
  static std::string StoredBytes() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kStoreKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
    DWORD size = 0;
    DWORD type = 0;
    std::string bytes;
    if (RegQueryValueExA(key, kStoreValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      bytes.resize(size);
      RegQueryValueExA(key, kStoreValue, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
      EXPECT_EQ(type, REG_BINARY);
    }
    RegCloseKey(key);
    return bytes;
  }
  static void StoreBytes(const std::string& bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kStoreKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, kStoreValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
  }

  quorvia::ComPtr<IXMLDOMDocument> Open(const std::string& path) {
    quorvia::ComPtr<IXMLDOMDocument> document = NewLayoutDocument(false);
    VARIANT_BOOL ok = VARIANT_FALSE;
    CComVariant source(quorvia::Utf8ToUtf16(path));
    EXPECT_EQ(document->load(source, &ok), S_OK) << path;
    return document;
  }

  // One line per control: type, flags, display, width (-1 for measured
  // controls), image, command and caption; menu items indented below their
  // menu.
  static std::string Dump(ControlCollectionI* collection, const std::string& indent = "") {
    ControlList controls;
    collection->ListControls(controls);
    std::string out;
    for (ControlI* item : controls) {
      ControlC* c = item->GetControl();
      char line[256];
      std::snprintf(line, sizeof line, "%s%d %08x %d %d %s '%s'\n", indent.c_str(), c->GetType(),
                    static_cast<unsigned>(c->GetFlags()), c->GetDisplay(), c->GetImage(),
                    CommandName(c->GetCommand()).c_str(), quorvia::Utf16ToUtf8(c->GetCaption()).c_str());
      out += line;
      if (ControlCollectionI* children = c->GetChildren()) out += Dump(children, indent + "  ");
    }
    return out;
  }

  TestContext context_;
  HMODULE core_ = nullptr;
  std::string temp_;
};

}  // namespace layout_test
