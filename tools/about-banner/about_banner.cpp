// quorvia-about-banner <output-file>
//
// Draws the About dialog's banner, 299 x 92 pixels, 24-bit BMP: a blue
// gradient with light diagonal bands, and at the left a white-rimmed green
// shield with a white check mark, the product's sign for a safe site. The
// output is the same on every run, so the committed banner can be checked
// against a fresh drawing.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

constexpr int kWidth = 299;
constexpr int kHeight = 92;

struct Rgb {
  std::uint8_t r, g, b;
};

Rgb Mix(Rgb a, Rgb b, int t, int of) {
  auto mix = [&](int x, int y) { return static_cast<std::uint8_t>(x + (y - x) * t / of); };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// Inside the shield: a rectangle whose lower half narrows to a point.
bool InShield(int x, int y, int left, int top, int width, int height) {
  int dx = x - left;
  int dy = y - top;
  if (dx < 0 || dx >= width || dy < 0 || dy >= height) return false;
  int half = height / 2;
  if (dy < half) return true;
  int inset = (dy - half) * (width / 2) / (height - half);
  return dx >= inset && dx < width - inset;
}

// On the check mark: two thick strokes.
bool OnCheck(int x, int y) {
  auto near = [](int px, int py, int ax, int ay, int bx, int by) {
    long cross = static_cast<long>(bx - ax) * (py - ay) - static_cast<long>(by - ay) * (px - ax);
    long length2 = static_cast<long>(bx - ax) * (bx - ax) + static_cast<long>(by - ay) * (by - ay);
    long dot = static_cast<long>(px - ax) * (bx - ax) + static_cast<long>(py - ay) * (by - ay);
    return dot >= 0 && dot <= length2 && cross * cross <= 9L * length2;
  };
  return near(x, y, 28, 46, 38, 58) || near(x, y, 38, 58, 56, 32);
}

std::vector<std::uint8_t> Draw() {
  const Rgb top{0x2A, 0x6B, 0xC5};
  const Rgb bottom{0x0F, 0x33, 0x6E};
  const Rgb band{0x4A, 0x86, 0xDA};
  const Rgb rim{0xFF, 0xFF, 0xFF};
  const Rgb shield{0x2E, 0xA0, 0x4A};
  const int row_bytes = (kWidth * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(row_bytes) * kHeight, 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Rgb c = Mix(top, bottom, y, kHeight - 1);
      if (((x + y) / 12) % 4 == 0 && x > 80) c = Mix(c, band, 1, 3);
      if (InShield(x, y, 14, 12, 56, 70)) c = rim;
      if (InShield(x, y, 18, 16, 48, 62)) c = shield;
      if (InShield(x, y, 18, 16, 48, 62) && OnCheck(x, y)) c = rim;
      // Bottom-up rows, blue-green-red order.
      std::size_t at = static_cast<std::size_t>(kHeight - 1 - y) * row_bytes + static_cast<std::size_t>(x) * 3;
      pixels[at] = c.b;
      pixels[at + 1] = c.g;
      pixels[at + 2] = c.r;
    }
  }
  std::vector<std::uint8_t> bmp;
  auto put16 = [&](std::uint32_t v) {
    bmp.push_back(static_cast<std::uint8_t>(v));
    bmp.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  const std::uint32_t offset = 14 + 40;
  bmp.push_back('B');
  bmp.push_back('M');
  put32(offset + static_cast<std::uint32_t>(pixels.size()));
  put32(0);
  put32(offset);
  put32(40);
  put32(kWidth);
  put32(kHeight);
  put16(1);
  put16(24);
  put32(0);
  put32(static_cast<std::uint32_t>(pixels.size()));
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  bmp.insert(bmp.end(), pixels.begin(), pixels.end());
  return bmp;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: quorvia-about-banner <output-file>\n";
    return 2;
  }
  std::vector<std::uint8_t> bmp = Draw();
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
  if (!file) {
    std::cerr << "quorvia-about-banner: cannot write " << argv[1] << "\n";
    return 1;
  }
  std::cout << "wrote " << argv[1] << " (" << kWidth << " x " << kHeight << ")\n";
  return 0;
}
