// Draws the window icon (500 by 500, 8-bit RGBA), encodes it as PNG and prints
// src/host/icon_data.cpp: the PNG as base64 text without its closing "=".
//
//   g++ -std=c++20 -O2 tools/make_icon.cpp -lz -o make_icon && ./make_icon > src/host/icon_data.cpp
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Three shapes are painted back to front on a canvas of floating-point pixels, which is then
// rounded to bytes, filtered row by row, deflated with zlib and wrapped in PNG chunks. Shapes are
// plain yes-or-no tests on a point, and smooth edges come from asking them at several points per
// pixel. The encoder builds every stage as a string of raw bytes in memory. Standard output
// carries only the generated source, since it is meant to be redirected into a file; the error
// message goes to standard error.
constexpr int kSize = 500;
constexpr int kSamples = 4;  // per axis, for smooth edges

struct Rgb {
  double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Clamping finds the nearest point of the rectangle shrunk by r on each side, and the point is
// inside when it lies within r of that. Along straight edges one difference is zero, so only
// corners are cut: with the background's 20..480 and r 96, (30, 30) is 86 off on both axes, and
// 14792 exceeds 9216. r must not exceed half of either side, or clamp's bounds would cross.
bool in_rounded_rect(double x, double y, double x0, double y0, double x1, double y1, double r) {
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  double cx = std::clamp(x, x0 + r, x1 - r);
  double cy = std::clamp(y, y0 + r, y1 - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The letter T of the banner.
bool in_letter(double x, double y) {
  return in_rounded_rect(x, y, 125, 110, 375, 180, 14) ||
         in_rounded_rect(x, y, 214, 110, 286, 360, 14);
}

// The tilde below it, as in "~ Tarnel ~".
bool in_tilde(double x, double y) {
  if (x < 150 || x > 350) return false;
  // One full sine period across the 200 units. y grows downwards, so the minus puts the crest
  // first: mid is 394 at x = 200 and 426 at x = 300.
  double mid = 410 - 16 * std::sin((x - 150) / 200 * 2 * M_PI);
  return std::abs(y - mid) <= 11;
}

// Pixels lie row by row as red, green, blue and alpha from 0 to 1, starting fully transparent.
// Colour is not premultiplied by alpha.
struct Canvas {
  std::vector<std::array<double, 4>> px = std::vector<std::array<double, 4>>(kSize * kSize);

  // Paints with the given coverage function and colour, over what is there.
  template <class Inside, class Colour>
  void paint(Inside inside, Colour colour) {
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        int hits = 0;
        for (int sy = 0; sy < kSamples; ++sy)
          for (int sx = 0; sx < kSamples; ++sx)
            if (inside(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples)) ++hits;
        // Besides saving work, this keeps out_a above zero for the division below.
        if (!hits) continue;
        double a = double(hits) / (kSamples * kSamples);
        Rgb c = colour(x + 0.5, y + 0.5);
        auto& p = px[y * kSize + x];
        // Half coverage over an opaque pixel gives alpha 1 and the mean of both colours; over an
        // empty one it gives alpha 0.5 and the new colour undimmed.
        double out_a = a + p[3] * (1 - a);
        for (int i = 0; i < 3; ++i) {
          double ci = i == 0 ? c.r : i == 1 ? c.g : c.b;
          p[i] = (ci * a + p[i] * p[3] * (1 - a)) / out_a;
        }
        // Stored last, because the colour loop still needs the old alpha.
        p[3] = out_a;
      }
  }

  std::vector<uint8_t> rgba() const {
    std::vector<uint8_t> out;
    out.reserve(px.size() * 4);
    for (const auto& p : px)
      for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(std::lround(std::clamp(p[i], 0.0, 1.0) * 255)));
    return out;
  }
};

// Most significant byte first, as PNG wants: 500 becomes 00 00 01 F4.
void put32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(char((v >> s) & 0xff));
}

// The length counts the data alone, while the CRC covers type and data. type must have four
// characters.
void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// Ties go to a, then b, then c; a decoder repeats the same choice, so the order is fixed. For 10,
// 20, 12 the estimate is 18 and b, only 2 away, wins.
int paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Each row with the filter whose output has the smallest sum of magnitudes.
std::string filtered_rows(const std::vector<uint8_t>& rgba) {
  const int stride = kSize * 4;
  std::string out;
  std::vector<uint8_t> zero(stride, 0);
  for (int y = 0; y < kSize; ++y) {
    const uint8_t* row = &rgba[y * stride];
    const uint8_t* up = y ? &rgba[(y - 1) * stride] : zero.data();
    std::string best;
    long best_cost = -1;
    for (int f = 0; f < 5; ++f) {
      std::string line(1, char(f));
      long cost = 0;
      for (int i = 0; i < stride; ++i) {
        // Neighbours are a whole pixel back, so each channel is predicted from its own kind; those
        // left of the row count as zero.
        int a = i >= 4 ? row[i - 4] : 0, b = up[i], c = i >= 4 ? up[i - 4] : 0;
        int pred = f == 0 ? 0 : f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : paeth(a, b, c);
        // The difference wraps modulo 256 and a decoder's addition wraps back. 3 predicted as 5 is
        // stored as 254, which costs 2 below.
        uint8_t v = uint8_t(row[i] - pred);
        line.push_back(char(v));
        cost += v < 128 ? v : 256 - v;
      }
      if (best_cost < 0 || cost < best_cost) best_cost = cost, best = std::move(line);
    }
    out += best;
  }
  return out;
}

std::string png_of(const std::vector<uint8_t>& rgba, const std::string& title) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, kSize);
  put32(ihdr, kSize);
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
  chunk(png, "IHDR", ihdr);
  chunk(png, "tEXt", std::string("Title") + '\0' + title);
  std::string raw = filtered_rows(rgba);
  // Room for the worst case; compress2 then overwrites size with the length really used, to which
  // z is cut.
  uLongf size = compressBound(uLong(raw.size()));
  std::string z(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(z.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9) != Z_OK) {
    std::fprintf(stderr, "make_icon: compression failed\n");
    std::exit(1);
  }
  z.resize(size);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

std::string base64(const std::string& data) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    // The casts to uint8_t stop bytes above 127 from being sign-extended into their neighbours'
    // bits.
    uint32_t v = uint8_t(data[i]) << 16 | uint8_t(data[i + 1]) << 8 | uint8_t(data[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(abc[(v >> s) & 63]);
  }
  if (data.size() - i == 2) {
    uint32_t v = uint8_t(data[i]) << 16 | uint8_t(data[i + 1]) << 8;
    for (int s = 18; s >= 6; s -= 6) out.push_back(abc[(v >> s) & 63]);
    out.push_back('=');
  } else if (data.size() - i == 1) {
    uint32_t v = uint8_t(data[i]) << 16;
    out += {abc[(v >> 18) & 63], abc[(v >> 12) & 63], '=', '='};
  }
  return out;
}

}  // namespace

int main() {
  Canvas canvas;
  const Rgb deep{0.07, 0.20, 0.34}, sea{0.16, 0.62, 0.56};
  canvas.paint([](double x, double y) { return in_rounded_rect(x, y, 20, 20, 480, 480, 96); },
               [&](double x, double y) { return mix(deep, sea, (x + y) / (2.0 * kSize)); });
  canvas.paint(in_letter, [](double, double) { return Rgb{0.95, 0.98, 0.93}; });
  canvas.paint(in_tilde, [](double, double) { return Rgb{0.91, 0.77, 0.42}; });
  const std::vector<uint8_t> rgba = canvas.rgba();

  // The stored text drops one closing "=", so the PNG must be 2 bytes past a multiple of 3;
  // the title's length picks that residue.
  std::string png;
  // The lengths 6, 8 and 10 leave remainders 0, 2 and 1 by 3, and the title is stored uncompressed
  // while all else stays the same size, so exactly one of them fits.
  for (const char* title : {"Tarnel", "Tarnel ~", "~ Tarnel ~"}) {
    png = png_of(rgba, title);
    if (png.size() % 3 == 2) break;
  }
  std::string text = base64(png);
  text.pop_back();

  std::printf("// Generated by tools/make_icon.cpp; regenerate rather than edit.\n");
  std::printf("#include \"host/icon_data.h\"\n\nnamespace tarnel {\n\n");
  std::printf("// %zu bytes of PNG, 500 by 500 RGBA, as base64 without the closing \"=\".\n",
              png.size());
  std::printf("constinit const std::string_view ICON_DATA =\n");
  // The compiler joins the adjacent literals into one; only the last line gets the semicolon.
  for (size_t i = 0; i < text.size(); i += 76) {
    std::printf("    \"%s\"%s\n", text.substr(i, 76).c_str(), i + 76 >= text.size() ? ";" : "");
  }
  std::printf("\n}  // namespace tarnel\n");
}
