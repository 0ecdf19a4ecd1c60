/*
 * Decodes generated pictures of every PNG kind and compares each pixel with the colour the fixture
 * expects, then feeds the decoder files it has to refuse. Both tests write their input into a
 * temporary folder of their own and call the decoder by file name. A good picture comes back as
 * packed 8-bit RGB with its size. A bad one has to raise a PngError whose text carries the
 * program's prefix and the file's name.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/png_rgb.h"
#include "png_fixture.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

using testing::AllPngKinds;
using testing::ExpectedPixel;
using testing::KindName;
using testing::kPngHeight;
using testing::kPngWidth;
using testing::TempFolder;

TEST(DecodePngRgb, EveryKindGivesExactEightBitRgbOnWhite) {
  TempFolder dir;
  for (const auto kind : AllPngKinds()) {
    const std::string file = dir.File(std::string(KindName(kind)) + ".png");
    testing::WritePng(file, kind);
    const RgbPicture pic = DecodePngRgb(file);
    ASSERT_EQ(pic.width, static_cast<uint32_t>(kPngWidth)) << KindName(kind);
    ASSERT_EQ(pic.height, static_cast<uint32_t>(kPngHeight)) << KindName(kind);
    ASSERT_EQ(pic.rgb.size(), static_cast<size_t>(kPngWidth * kPngHeight * 3)) << KindName(kind);
    int wrong = 0;
    for (int y = 0; y < kPngHeight; ++y)
      for (int x = 0; x < kPngWidth; ++x) {
        // Rows follow each other without padding, three bytes to a pixel, so pixel (2, 1) starts
        // at byte (kPngWidth + 2) * 3. The size assertion above has to come first, as it keeps
        // this index inside the buffer.
        const unsigned char* p = &pic.rgb[static_cast<size_t>((y * kPngWidth + x) * 3)];
        const testing::Rgb want = ExpectedPixel(kind, x, y);
        // 16-bit samples go through libpng's sRGB scaling: one step of rounding is allowed.
        if (std::abs(p[0] - want.r) > 1 || std::abs(p[1] - want.g) > 1 ||
            std::abs(p[2] - want.b) > 1) {
          // The whole picture is counted but only its first three wrong pixels are printed, so a
          // kind that decodes badly does not flood the log.
          if (++wrong <= 3)
            ADD_FAILURE() << KindName(kind) << " pixel " << x << "," << y << " is " << int(p[0])
                          << "," << int(p[1]) << "," << int(p[2]) << " want " << want.r << ","
                          << want.g << "," << want.b;
        }
      }
  }
}

TEST(DecodePngRgb, UnreadablePicturesNameTheFile) {
  TempFolder dir;
  const std::string good = dir.File("good.png");
  testing::WritePng(good, testing::PngKind::Rgb8);
  const std::string bytes = testing::ReadBytes(good);

  const std::string truncated = dir.File("truncated.png");
  // Half of the file still holds the whole PNG signature, so the failure comes from the missing
  // data and not from an unknown format.
  testing::WriteBytes(truncated, bytes.substr(0, bytes.size() / 2));
  const std::string notPng = dir.File("text.png");
  testing::WriteBytes(notPng, "this is not a picture\n");
  const std::string empty = dir.File("empty.png");
  testing::WriteBytes(empty, "");
  const std::string huge = dir.File("huge.png");
  // 100000 x 100000 is 10,000,000,000 pixels, far above the limit of 67,108,864 that the message
  // has to quote.
  testing::WriteHugeHeaderPng(huge, 100000, 100000);

  for (const std::string& file :
       {dir.File("missing.png"), truncated, notPng, empty, huge, dir.Path()}) {
    try {
      DecodePngRgb(file);
      ADD_FAILURE() << "no error for " << file;
    } catch (const PngError& e) {
      const std::string what = e.what();
      // rfind with position 0 matches only at the start of the text, so this checks a prefix.
      EXPECT_EQ(what.rfind("JPFPDF error: ", 0), 0u) << what;
      EXPECT_NE(what.find(file), std::string::npos) << what;
      // The size found and the limit: the adjudicator can tell how far to scale the picture down.
      if (file == huge) {
        EXPECT_NE(what.find("(100000 x 100000 pixels; at most 67108864 pixels in all)"),
                  std::string::npos)
            << what;
      }
    }
  }
}

}  // namespace
}  // namespace corvane
