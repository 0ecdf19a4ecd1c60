#include "pdf/picture_cache.h"

#include <mutex>
#include <optional>
#include <vector>

#include "pdf/pdf.h"
#include "platform/fs.h"
#include "platform/png_rgb.h"

namespace corvane {

PdfFileWriter::Picture CachedPicture(const std::string& file) {
  struct Entry {
    std::string path;
    FileVersion id;
    PdfFileWriter::Picture picture;
  };
  static std::mutex mu;
  static std::vector<Entry> cache;  // a handful of pictures at most: the newest last
  const std::optional<FileVersion> id = VersionOfFile(file);
  std::lock_guard lock(mu);
  for (auto it = cache.begin(); it != cache.end(); ++it)
    if (it->path == file) {
      if (id && it->id == *id) return it->picture;
      cache.erase(it);
      break;
    }
  PdfFileWriter::Picture picture;
  try {
    picture = PdfFileWriter::CompressPicture(DecodePngRgb(file));
  } catch (const PngError& e) {
    throw PdfError(e.Reason());
  }
  // The identity read before decoding: a file replaced meanwhile is decoded again next time.
  if (id) {
    if (cache.size() >= 4) cache.erase(cache.begin());
    cache.push_back({file, *id, picture});
  }
  return picture;
}

}  // namespace corvane
