#include "platform/png_rgb.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane {

namespace {

// A letterhead is a few megapixels; this bounds the memory a hostile header can ask for.
constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;
constexpr off_t kMaxFileBytes = 256 * 1024 * 1024;

[[noreturn]] void Fail(const std::string& what, const std::string& file, const std::string& why) {
  throw PngError(what + " \"" + file + "\": " + why);
}

std::string ReadWholeFile(const std::string& file) {
  // O_NONBLOCK so that a FIFO under the picture's name cannot hang the run.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Fail("Cannot open image", file, std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) Fail("Cannot read image", file, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) Fail("Cannot read image", file, "not a regular file");
  if (st.st_size > kMaxFileBytes) Fail("Cannot read image", file, "file too large");
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("Cannot read image", file, std::strerror(errno));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

RgbPicture DecodePngRgb(const std::string& file) {
  const std::string bytes = ReadWholeFile(file);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    Fail("Cannot decode image", file, image.message);
  struct Freer {
    png_image* img;
    ~Freer() { png_image_free(img); }
  } freer{&image};

  if (image.width == 0 || image.height == 0 ||
      static_cast<uint64_t>(image.width) * image.height > kMaxPixels)
    Fail("Cannot decode image", file,
         "picture too large (" + std::to_string(image.width) + " x " +
             std::to_string(image.height) + " pixels; at most " + std::to_string(kMaxPixels) +
             " pixels in all)");

  // libpng's simplified reader does every conversion: expands palettes and grey, scales 16 bits
  // to 8 with the sRGB curve, de-interlaces, and composites alpha onto the background given.
  image.format = PNG_FORMAT_RGB;
  // Without gamma information libpng takes 16-bit samples as linear light, which washes the
  // picture out; drawing programs write them sRGB-encoded like 8-bit ones.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  RgbPicture out;
  out.width = image.width;
  out.height = image.height;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  const png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, out.rgb.data(), 0, nullptr))
    Fail("Cannot decode image", file, image.message);
  return out;
}

}  // namespace corvane
