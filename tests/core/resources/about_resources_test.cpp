// The About dialog's resources: the banner as its generator draws it, and
// the dialog template with the controls the dialog fills.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/module/module.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/dialog.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(AboutResources, BannerIsA299By92PictureAsItsGeneratorDrawsIt) {
  // Resource 230 is the same id that the dialog template's last item names as its text_id, so this
  // is the picture the About dialog shows.
  HBITMAP banner = static_cast<HBITMAP>(LoadImageW(nullptr, MAKEINTRESOURCEW(230), IMAGE_BITMAP, 0, 0, 0));
  ASSERT_NE(banner, nullptr);
  BITMAP info{};
  ASSERT_NE(GetObjectW(banner, static_cast<int>(sizeof info), &info), 0);
  EXPECT_EQ(info.bmWidth, 299);
  EXPECT_EQ(info.bmHeight, 92);
  // Besides the 299 by 92 size, the picture must load as 24 bits per pixel.
  EXPECT_EQ(info.bmBitsPixel, 24);
  DeleteObject(banner);

  // mkdtemp replaces the trailing XXXXXX in place, which is why drawn is a mutable string and not
  // const.
  std::string drawn = (fs::temp_directory_path() / "quorvia-banner-XXXXXX").string();
  ASSERT_NE(::mkdtemp(drawn.data()), nullptr);
  const std::string file = drawn + "/about_banner.bmp";
  // Both paths are wrapped in single quotes so that spaces in them pass through the shell as one
  // argument, and the generator's console output is discarded.
  const std::string command = std::string("'") + BANNER_GENERATOR + "' '" + file + "' > /dev/null";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, so success means a normal exit with code 0, and a generator
  // killed by a signal also fails. The command is printed on failure.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  // The comparison is byte for byte, so the checked-in banner must equal exactly what the
  // generator draws now.
  EXPECT_EQ(ReadAll(file), ReadAll(fs::path(QUORVIA_SOURCE_DIR) / "core/resources/about_banner.bmp"));
  fs::remove_all(drawn);
}

TEST(AboutResources, DialogTemplateHoldsTheControlsTheDialogFills) {
  quorvia::ui::DialogTemplate dialog;
  ASSERT_TRUE(quorvia::ui::LoadDialogTemplate(nullptr, MAKEINTRESOURCEW(216), &dialog));
  EXPECT_EQ(dialog.cx, 245);
  EXPECT_EQ(dialog.cy, 214);
  EXPECT_EQ(dialog.caption, u"*About - Quorvia Harbinel");
  EXPECT_EQ(dialog.font_face, u"Tahoma");
  std::vector<int> ids;
  for (const auto& item : dialog.items) ids.push_back(item.id);
  // The ids follow the template's item order. The last entry, -1, is the item whose text_id points
  // at the banner picture.
  EXPECT_EQ(ids, (std::vector<int>{1, 1001, 203, 1002, 1004, 202, 1003, -1}));
  EXPECT_EQ(dialog.items.back().text_id, 230);
}

}  // namespace
