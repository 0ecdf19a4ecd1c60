/*
 * Numbers, gathers and writes the objects of a PDF, then its page tree and cross-reference table.
 * The caller's thread collects objects in pending_; EndPage moves them with the page into
 * outgoing_, Put passes batches through the ring queue_, and Work hands them to WriteBatch, which
 * notes where each object starts. mu_ guards the ring, closing_ and failure_ while both threads
 * run. Open comes first, then the pages, then Finish, which joins the worker before it uses
 * offsets_ and out_ itself. After a failure Fail removes the file and keeps the message in
 * broken_, which Open, BeginPage and Finish raise again.
 */
#include "pdf/pdf_objects.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "pdf/pdf.h"
#include "platform/temp_files.h"

namespace corvane {

namespace {

// Enough for the worker never to wait on layout, small enough for memory to stay flat.
constexpr size_t kQueued = 4;
// Pages in one hand-over to the writing thread: with kQueued, at most 32 pages wait in memory.
constexpr int kPagesPerHandOver = 8;
// Readers handle wide page trees badly; a flat list also stops at 32,767 pages in some of them.
constexpr size_t kKidsPerNode = 1000;
// 256 KiB: small pieces gather in out_ until then, so that an object does not cost several file
// writes.
constexpr size_t kFlushAt = size_t{1} << 18;
// Millimetres to points, 72 to the inch of 25.4 mm: about 595.28 by 841.89. The division is by a
// double, so nothing is cut to a whole number.
constexpr double kA4WidthPt = 210 * 72 / 25.4;
constexpr double kA4HeightPt = 297 * 72 / 25.4;

// The glyph names of the Windows-1253 bytes that differ from WinAnsiEncoding.
struct Difference {
  // Ascending, so that FontObject can write the number once for a run of neighbouring codes.
  int code;
  const char* glyph;
};
// clang-format off
constexpr Difference kCp1253Differences[] = {
    {127, ".notdef"}, {136, ".notdef"}, {138, ".notdef"}, {140, ".notdef"}, {142, ".notdef"},
    {152, ".notdef"}, {154, ".notdef"}, {156, ".notdef"}, {158, ".notdef"}, {159, ".notdef"},
    {161, "dieresistonos"}, {162, "Alphatonos"}, {170, ".notdef"}, {175, "afii00208"},
    {180, "tonos"}, {184, "Epsilontonos"}, {185, "Etatonos"}, {186, "Iotatonos"},
    {188, "Omicrontonos"}, {190, "Upsilontonos"}, {191, "Omegatonos"}, {192, "iotadieresistonos"},
    {193, "Alpha"}, {194, "Beta"}, {195, "Gamma"}, {196, "Delta"}, {197, "Epsilon"},
    {198, "Zeta"}, {199, "Eta"}, {200, "Theta"}, {201, "Iota"}, {202, "Kappa"}, {203, "Lambda"},
    {204, "Mu"}, {205, "Nu"}, {206, "Xi"}, {207, "Omicron"}, {208, "Pi"}, {209, "Rho"},
    {210, ".notdef"}, {211, "Sigma"}, {212, "Tau"}, {213, "Upsilon"}, {214, "Phi"}, {215, "Chi"},
    {216, "Psi"}, {217, "Omega"}, {218, "Iotadieresis"}, {219, "Upsilondieresis"},
    {220, "alphatonos"}, {221, "epsilontonos"}, {222, "etatonos"}, {223, "iotatonos"},
    {224, "upsilondieresistonos"}, {225, "alpha"}, {226, "beta"}, {227, "gamma"}, {228, "delta"},
    {229, "epsilon"}, {230, "zeta"}, {231, "eta"}, {232, "theta"}, {233, "iota"}, {234, "kappa"},
    {235, "lambda"}, {236, "mu"}, {237, "nu"}, {238, "xi"}, {239, "omicron"}, {240, "pi"},
    {241, "rho"}, {242, "sigma1"}, {243, "sigma"}, {244, "tau"}, {245, "upsilon"}, {246, "phi"},
    {247, "chi"}, {248, "psi"}, {249, "omega"}, {250, "iotadieresis"}, {251, "upsilondieresis"},
    {252, "omicrontonos"}, {253, "upsilontonos"}, {254, "omegatonos"}, {255, ".notdef"},
};
// clang-format on

// A PdfError's message without its prefix, to be raised again.
std::string Reason(const char* what) {
  // Fail wraps the text in a PdfError again, so a prefix left in would appear twice: "JPFPDF
  // error: disk full" gives "disk full". Messages of other exceptions, such as std::bad_alloc,
  // come back unchanged.
  constexpr std::string_view kPrefix = "JPFPDF error: ";
  const std::string_view w(what);
  return std::string(w.substr(0, kPrefix.size()) == kPrefix ? w.substr(kPrefix.size()) : w);
}

// The font dictionary, Courier's 600 units for every byte.
std::string FontObject(const char* baseFont) {
  std::string s = "<< /Type /Font /Subtype /Type1 /BaseFont /";
  s += baseFont;
  s += " /FirstChar 32 /LastChar 255 /Widths [";
  // One width for each of the 224 codes that /FirstChar and /LastChar promise, in rows of 16.
  for (int c = 32; c <= 255; ++c) s += (c % 16 == 0) ? "\n600" : " 600";
  s += " ]\n/Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [";
  // Matches no code, so the first entry always writes its number.
  int expect = -1;
  for (const Difference& d : kCp1253Differences) {
    // In /Differences a number sets the code of the next name and later names count up from it:
    // 161 and 162 give "161 /dieresistonos /Alphatonos", and 170 starts a new run.
    if (d.code != expect) s += "\n" + std::to_string(d.code);
    s += " /";
    s += d.glyph;
    expect = d.code + 1;
  }
  s += " ] >> >>";
  return s;
}

}  // namespace

void AppendPdfNumber(std::string& out, double value) {
  // Through single precision, as the pages have always been written: the same file for the same
  // layout.
  const float v = static_cast<float>(value);
  // Room for the largest float: 39 digits, a sign, the point and five decimals make 46 characters.
  char buf[48];
  // to_chars rounds exactly as printf's "%.5f" does, without printf's cost: a page of a report
  // places every line by such numbers.
  const auto written =
      std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 5);
  int n = written.ec == std::errc()
              ? static_cast<int>(written.ptr - buf)
              : std::snprintf(buf, sizeof buf, "%.5f", static_cast<double>(v));
  while (n > 0 && buf[n - 1] == '0') --n;
  // Five decimals are always written, so stripping zeros stops at the point at the latest: 100
  // goes from "100.00000" to "100." to "100", and 12.5 keeps its point.
  if (n > 0 && buf[n - 1] == '.') --n;
  // A tiny negative value rounds to "-0.00000" and is stripped to "-0"; it is written as plain 0.
  if (n == 2 && buf[0] == '-' && buf[1] == '0') {
    buf[0] = '0';
    n = 1;
  }
  out.append(buf, static_cast<size_t>(n));
}

void AppendPdfString(std::string& out, std::string_view bytes) {
  out += '(';
  // Runs without a character to escape are copied whole: a report shows half a million strings.
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c != '(' && c != ')' && c != '\\') continue;
    out.append(bytes.substr(start, i - start));
    out += '\\';
    // The escaped character itself opens the next run, so it is copied after its backslash: a(b
    // becomes a\(b.
    start = i;
  }
  out.append(bytes.substr(start));
  out += ')';
}

// The ring keeps this size for good; slots are emptied and reused, not removed.
PdfFileWriter::PdfFileWriter() : queue_(kQueued) {}

PdfFileWriter::~PdfFileWriter() {
  Discard();
}

// A second call while the file is open does nothing, and a finished writer cannot be opened again.
void PdfFileWriter::Open(const std::string& target) {
  if (!broken_.empty()) throw PdfError(broken_);
  if (finished_) throw PdfError("The document has already been written");
  if (IsOpen()) return;
  if (!target.empty()) {
    // Refused before any page is laid out.
    if (Status ok = OutputFile::Replaceable(target); !ok) throw PdfError(ok.Why());
    if (Status ok = file_.CreateBeside(target); !ok) throw PdfError(ok.Why());
  } else {
    if (Status ok = file_.CreateScratch("corvane-pdf"); !ok) throw PdfError(ok.Why());
  }
  target_ = file_.Name();
  // The comment line with bytes above 127 tells transfer programs that the file is binary. These
  // 15 bytes wait in out_ like all others, so the first object gets offset 15.
  out_ = "%PDF-1.3\n%\xB7\xBE\xAD\xAA\n";
  pos_ = 0;
  closing_ = false;
  failure_.clear();
  // Without a worker, Put compresses and writes in place.
  if (onCallersThread_) return;
  try {
    worker_ = std::thread([this] { Work(); });
  } catch (const std::system_error& e) {
    // Removes the temporary file just made. broken_ stays empty, so Open may be tried again; it
    // resets closing_ and failure_, which this call sets.
    Discard();
    throw PdfError(std::string("Cannot start the writing thread: ") + e.what());
  }
}

void PdfFileWriter::BeginPage() {
  if (inPage_) EndPage();
  if (!broken_.empty()) throw PdfError(broken_);
  if (!IsOpen()) throw PdfError("The document has no file to write to");
  // A tree node gets its number with its first page, because each page names its parent, but is
  // written in Finish, once its kids are known. 2,500 pages make three nodes of 1,000, 1,000 and
  // 500.
  if (nodes_.empty() || nodes_.back().kids.size() == kKidsPerNode)
    nodes_.push_back({NewObject(), {}});
  pageNumber_ = NewObject();
  contentNumber_ = NewObject();
  nodes_.back().kids.push_back(pageNumber_);
  ++pageCount_;
  inPage_ = true;
  // Resource names hold for one page only. pending_ is left alone: what was added between two
  // pages goes out with the next one.
  fontName_[0] = fontName_[1] = nullptr;
  imageUsed_.assign(images_.size(), false);
  pageFonts_.clear();
  pageForms_.clear();
}

// The number must come from ReserveObject, and each reserved number needs its object before
// Finish, whose table has an entry for every number handed out.
void PdfFileWriter::AddObject(int number, std::string whole) {
  pending_.push_back({number, std::move(whole), {}, false});
}

void PdfFileWriter::AddStream(int number, std::string dictEntries, std::string data) {
  pending_.push_back({number, std::move(dictEntries), std::move(data), true});
}

std::shared_ptr<const std::string> PdfFileWriter::Compress(std::string_view bytes) {
  // The worst case for this input, so a single call is enough; compress2 then sets size to the
  // bytes really used. With such a buffer only a lack of memory can make it fail.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                kCompressionLevel) != Z_OK)
    throw std::bad_alloc();
  out.resize(size);
  return std::make_shared<const std::string>(std::move(out));
}

void PdfFileWriter::AddCompressedStream(int number, std::string dictEntries,
                                        std::shared_ptr<const std::string> flate) {
  // A set flate makes WriteBatch copy the bytes as they are, without compressing them a second
  // time.
  pending_.push_back({number, std::move(dictEntries), {}, true, std::move(flate)});
}

void PdfFileWriter::UseFontResource(std::string name, int number) {
  // The name comes without its slash. F1 and F2 belong to UseFont.
  pageFonts_.emplace_back(std::move(name), number);
}

void PdfFileWriter::UseFormResource(std::string name, int number) {
  // Forms share one dictionary with the pictures, whose names are X1, X2 and so on.
  pageForms_.emplace_back(std::move(name), number);
}

const char* PdfFileWriter::UseFont(bool bold) {
  const int i = bold ? 1 : 0;
  // 0 means not made yet; real numbers start at 2. The object is queued once per document, and
  // later pages only refer to it.
  if (fontNumber_[i] == 0) {
    fontNumber_[i] = NewObject();
    pending_.push_back({fontNumber_[i], FontObject(bold ? "Courier-Bold" : "Courier"), {}, false});
  }
  // Each page names its fonts in the order it first uses them.
  if (!fontName_[i]) fontName_[i] = fontName_[1 - i] ? "F2" : "F1";
  // Good for this page only: bold used first is F1 here, and F2 on a page that starts with the
  // regular face.
  return fontName_[i];
}

bool PdfFileWriter::FindImage(const std::string& key, uint32_t* width, uint32_t* height) const {
  const auto it = images_.find(key);
  // Leaves width and height untouched when the key is unknown.
  if (it == images_.end()) return false;
  *width = it->second.width;
  *height = it->second.height;
  return true;
}

PdfFileWriter::Picture PdfFileWriter::CompressPicture(const RgbPicture& picture) {
  // zlib's stream rather than libdeflate's one call: the output grows as it comes, where one call
  // needs a buffer as large as the picture (hundreds of megabytes for the largest letterhead).
  z_stream z{};
  if (deflateInit(&z, kCompressionLevel) != Z_OK) throw std::bad_alloc();
  std::string out;
  unsigned char chunk[1 << 16];
  const unsigned char* in = picture.rgb.data();
  size_t left = picture.rgb.size();
  int rc = Z_OK;
  do {
    // zlib counts input in 32 bits, so a very large picture goes in by steps of at most 1 GiB: 2.5
    // GiB takes three.
    const uInt step = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
    z.next_in = const_cast<unsigned char*>(in);
    z.avail_in = step;
    in += step;
    left -= step;
    // Z_FINISH only with the last step, as it closes the stream. An empty picture gets it at once
    // and still yields a complete stream.
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A full chunk means that more output may be waiting, so deflate is called again before new
    // input replaces the old.
    do {
      z.next_out = chunk;
      z.avail_out = sizeof chunk;
      rc = deflate(&z, flush);
      out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - z.avail_out);
    } while (z.avail_out == 0);
  } while (left > 0 || rc != Z_STREAM_END);
  deflateEnd(&z);
  // The bytes may be kept for the whole run by CachedPicture, so the spare room from growing is
  // given back.
  out.shrink_to_fit();
  return {picture.width, picture.height, std::make_shared<const std::string>(std::move(out))};
}

// Only for a key that FindImage does not know: the index is taken from the size of images_, which
// a repeated key would not increase.
void PdfFileWriter::AddImage(const std::string& key, const Picture& picture) {
  const int number = NewObject();
  const int index = static_cast<int>(images_.size());
  images_[key] = Image{number, index, picture.width, picture.height};
  // Keeps one flag per picture, also for one added in the middle of a page.
  imageUsed_.push_back(false);
  Object obj{number,
             "/Type /XObject /Subtype /Image /Width " + std::to_string(picture.width) +
                 " /Height " + std::to_string(picture.height) +
                 " /ColorSpace /DeviceRGB /BitsPerComponent 8",
             {},
             true,
             picture.flate};
  pending_.push_back(std::move(obj));
}

std::string PdfFileWriter::UseImage(const std::string& key) {
  // Throws std::out_of_range for a key never added. Call it within the page, since BeginPage
  // clears the flags; index 0 is named X1.
  const Image& img = images_.at(key);
  imageUsed_[static_cast<size_t>(img.index)] = true;
  return "X" + std::to_string(img.index + 1);
}

void PdfFileWriter::EndPage() {
  // Harmless without a page, so callers need not test first.
  if (!inPage_) return;
  inPage_ = false;
  std::string page =
      "<< /Type /Page /Parent " + std::to_string(nodes_.back().number) + " 0 R /MediaBox [ 0 0 ";
  AppendPdfNumber(page, kA4WidthPt);
  page += ' ';
  AppendPdfNumber(page, kA4HeightPt);
  page += " ] /Contents " + std::to_string(contentNumber_) +
          " 0 R\n/Resources << /ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ]";
  if (fontName_[0] || fontName_[1] || !pageFonts_.empty()) {
    page += " /Font <<";
    for (int i = 0; i < 2; ++i)
      if (fontName_[i])
        page += std::string(" /") + fontName_[i] + " " + std::to_string(fontNumber_[i]) + " 0 R";
    for (const auto& [name, number] : pageFonts_)
      page += " /" + name + " " + std::to_string(number) + " 0 R";
    page += " >>";
  }
  bool anyImage = false;
  for (const auto& [key, img] : images_) {
    // Lists only what this page used, though images_ holds the whole document's pictures.
    if (!imageUsed_[static_cast<size_t>(img.index)]) continue;
    if (!anyImage) page += " /XObject <<";
    anyImage = true;
    page += " /X" + std::to_string(img.index + 1) + " " + std::to_string(img.number) + " 0 R";
  }
  // Pictures and forms go in the same /XObject dictionary, so anyImage really says whether it has
  // been opened.
  for (const auto& [name, number] : pageForms_) {
    if (!anyImage) page += " /XObject <<";
    anyImage = true;
    page += " /" + name + " " + std::to_string(number) + " 0 R";
  }
  if (anyImage) page += " >>";
  page += " >> >>";

  // Fonts and pictures go ahead of the page that uses them, in the same batch. Their place in the
  // file is free, as readers find objects through the cross-reference table.
  for (Object& o : pending_) outgoing_.push_back(std::move(o));
  pending_.clear();
  // Taken before the move. The next page is likely to be about as long, so its buffer is reserved
  // at once instead of growing step by step.
  const size_t size = content_.size();
  outgoing_.push_back({contentNumber_, {}, std::move(content_), true});
  outgoing_.push_back({pageNumber_, std::move(page), {}, false});
  content_.clear();
  content_.reserve(size);
  // Pages go to the writing thread a few at a time: one hand-over per page cost a wake-up of the
  // thread per page, a tenth of the time of a report.
  if (++outgoingPages_ >= kPagesPerHandOver) {
    Put(std::move(outgoing_));
    outgoing_ = {};
    outgoingPages_ = 0;
  }
}

// Either writes the batch here or queues it for the worker. Both ways report an error through
// Fail, but a queued batch reports it only at a later Put or in Finish.
void PdfFileWriter::Put(Batch batch) {
  if (onCallersThread_) {
    try {
      WriteBatch(batch);
    } catch (const std::exception& e) {
      Fail(Reason(e.what()));
    } catch (...) {
      Fail("Cannot write \"" + target_ + "\"");
    }
    return;
  }
  std::unique_lock lock(mu_);
  // A failure ends the wait too, so that the caller stops laying out pages for a file that is
  // already lost.
  room_.wait(lock, [&] { return count_ < kQueued || !failure_.empty(); });
  if (!failure_.empty()) {
    // Copied and unlocked first: Fail calls Discard, which locks mu_ again, and this mutex cannot
    // be locked twice by one thread.
    const std::string why = failure_;
    lock.unlock();
    Fail(why);
  }
  // The first free slot: with head_ 3 and count_ 2 it is (3 + 2) % 4 = 1.
  queue_[(head_ + count_) % kQueued] = std::move(batch);
  ++count_;
  lock.unlock();
  ready_.notify_one();
}

// Runs on the caller's thread only, as Discard joins the worker.
void PdfFileWriter::Fail(const std::string& message) {
  Discard();
  broken_ = message;
  throw PdfError(message);
}

void PdfFileWriter::Stop() noexcept {
  {
    std::lock_guard lock(mu_);
    // Set under the lock, or the worker could test it, miss the signal and then sleep for ever
    // while join waits.
    closing_ = true;
  }
  ready_.notify_one();
  // Not joinable when no worker was started or it has been joined already, so Stop may be called
  // repeatedly.
  if (worker_.joinable()) worker_.join();
}

void PdfFileWriter::Discard() noexcept {
  {
    std::lock_guard lock(mu_);
    // Any text here makes the worker drop the queued batches instead of writing them. A real cause
    // is kept.
    if (failure_.empty()) failure_ = "abandoned";
  }
  // Must come before the lines below: until it is joined, the worker may still be using file_,
  // out_ and the queue.
  Stop();
  file_.Discard();
  for (Batch& b : queue_) b = {};
  head_ = count_ = 0;
  pending_ = {};
  outgoing_ = {};
  outgoingPages_ = 0;
  content_ = {};
  out_ = {};
}

void PdfFileWriter::Work() noexcept {
  KeepEndingSignalsFromThisThread();
  for (;;) {
    Batch batch;
    {
      std::unique_lock lock(mu_);
      ready_.wait(lock, [&] { return count_ > 0 || closing_; });
      // Closing alone does not end the loop: batches still queued are written first, which Finish
      // relies on.
      if (count_ == 0) return;
      batch = std::move(queue_[head_]);
      head_ = (head_ + 1) % kQueued;
      --count_;
      // After a failure the remaining batches are taken off the ring but not written.
      if (!failure_.empty()) {
        room_.notify_one();
        continue;  // only drained
      }
    }
    // The slot is free already, so the caller can fill it while this batch is being compressed.
    room_.notify_one();
    // Nothing may escape: an exception leaving this noexcept function would end the program. It is
    // left in failure_ for the caller's thread to raise.
    try {
      WriteBatch(batch);
    } catch (const std::exception& e) {
      std::lock_guard lock(mu_);
      if (failure_.empty()) failure_ = Reason(e.what());
      room_.notify_one();
    } catch (...) {
      std::lock_guard lock(mu_);
      if (failure_.empty()) failure_ = "Cannot write \"" + target_ + "\"";
      room_.notify_one();
    }
  }
}

void PdfFileWriter::CompressorFree::operator()(libdeflate_compressor* c) const {
  libdeflate_free_compressor(c);
}

void PdfFileWriter::WriteBatch(Batch& batch) {
  for (Object& obj : batch) {
    const size_t n = static_cast<size_t>(obj.number);
    // Objects do not come in order of number: a first page may bring font 5, content 4, then page
    // 3, while node 2 follows in Finish. Gaps hold 0 until their object arrives.
    if (offsets_.size() <= n) offsets_.resize(n + 1, 0);
    // Bytes already in the file plus those still waiting in out_.
    offsets_[n] = pos_ + out_.size();
    Append(std::to_string(obj.number));
    Append(" 0 obj\n");
    if (!obj.stream) {
      Append(obj.head);
    } else if (obj.flate) {
      Append("<< ");
      Append(obj.head);
      Append(" /Length " + std::to_string(obj.flate->size()) +
             " /Filter /FlateDecode >>\nstream\n");
      Append(*obj.flate);
      Append("\nendstream");
    } else {
      if (!compressor_) {
        compressor_.reset(libdeflate_alloc_compressor(kCompressionLevel));
        if (!compressor_)
          throw PdfError("Cannot compress a page of \"" + target_ + "\": out of memory");
      }
      const size_t bound = libdeflate_zlib_compress_bound(compressor_.get(), obj.data.size());
      // The buffer only grows and serves all later streams.
      if (zcap_ < bound) {
        zbuf_.reset(new unsigned char[bound]);
        zcap_ = bound;
      }
      const size_t got = libdeflate_zlib_compress(compressor_.get(), obj.data.data(),
                                                  obj.data.size(), zbuf_.get(), bound);
      if (got == 0) throw PdfError("Cannot compress a page of \"" + target_ + "\"");
      obj.data = {};
      Append("<< ");
      Append(obj.head);
      if (!obj.head.empty()) Append(" ");
      // /Length counts the compressed bytes alone, without the line break before endstream.
      Append("/Length " + std::to_string(got) + " /Filter /FlateDecode >>\nstream\n");
      Append(std::string_view(reinterpret_cast<const char*>(zbuf_.get()), got));
      Append("\nendstream");
    }
    Append("\nendobj\n");
    // Releases this object's share of flate before the next object is handled.
    obj = {};
  }
}

void PdfFileWriter::Append(std::string_view bytes) {
  out_.append(bytes);
  if (out_.size() >= kFlushAt) Flush();
}

void PdfFileWriter::Flush() {
  if (Status written = file_.Write(out_); !written) throw PdfError(written.Why());
  // pos_ grows by just what out_ loses, so their sum, the offset of the next byte, is the same
  // before and after a flush.
  pos_ += out_.size();
  out_.clear();
}

void PdfFileWriter::Finish(const std::string& file) {
  if (!broken_.empty()) throw PdfError(broken_);
  if (!IsOpen()) throw PdfError("The document has no file to write to");
  if (inPage_) EndPage();

  // Pages short of a full hand-over are still here and lead the last batch.
  Batch tail = std::move(outgoing_);
  outgoing_ = {};
  outgoingPages_ = 0;
  // What the caller added after its last page: fonts, the footers that needed the page count.
  for (Object& o : pending_) tail.push_back(std::move(o));
  pending_.clear();
  std::string root = "<< /Type /Pages /Kids [";
  for (const Node& node : nodes_) {
    std::string s = "<< /Type /Pages /Parent 1 0 R /Kids [";
    for (const int kid : node.kids) s += " " + std::to_string(kid) + " 0 R";
    s += " ] /Count " + std::to_string(node.kids.size()) + " >>";
    tail.push_back({node.number, std::move(s), {}, false});
    root += " " + std::to_string(node.number) + " 0 R";
  }
  // The root counts pages, not nodes: 2,500 pages give three kids and /Count 2500. Number 1 is
  // kept for it, so the nodes can name their parent in advance.
  root += " ] /Count " + std::to_string(pageCount_) + " >>";
  tail.push_back({1, std::move(root), {}, false});
  const int info = NewObject();
  tail.push_back({info, "<< /Creator (Corvane) >>", {}, false});
  const int catalog = NewObject();
  tail.push_back({catalog, "<< /Type /Catalog /Pages 1 0 R >>", {}, false});
  Put(std::move(tail));

  // Waits until the worker has written everything. From here on file_, pos_, out_ and offsets_
  // belong to this thread.
  Stop();
  std::string why;
  {
    std::lock_guard lock(mu_);
    why = failure_;
  }
  // Failing takes the lock again to discard the file: not while it is held.
  if (!why.empty()) Fail(why);
  try {
    // Where the table will start; startxref repeats it at the end, where readers begin.
    const uint64_t xref = pos_ + out_.size();
    // One more than the highest number used, since the table also has an entry 0, the head of the
    // free list.
    const size_t size = static_cast<size_t>(next_);
    offsets_.resize(size, 0);
    std::string s = "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f\r\n";
    char entry[32];
    for (size_t i = 1; i < size; ++i) {
      // Readers find entries by position, so each must be exactly 20 bytes: ten digits, five
      // digits, the letter, two spaces and a two-byte line end. Offset 15 gives "0000000015 00000
      // n".
      std::snprintf(entry, sizeof entry, "%010llu 00000 n\r\n",
                    static_cast<unsigned long long>(offsets_[i]));
      s += entry;
    }
    s += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(catalog) +
         " 0 R /Info " + std::to_string(info) + " 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
    out_ += s;
    Flush();
    PausePoint("document written");
    if (Status placed = file_.PutInPlace(file); !placed) throw PdfError(placed.Why());
  } catch (const PdfError& e) {
    // Also reached when the file cannot be put in place: the temporary file goes, and the message
    // is kept for later calls.
    Fail(Reason(e.what()));
  }
  finished_ = true;
}

}  // namespace corvane
