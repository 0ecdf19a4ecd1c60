// The PDF file itself, written object by object as pages are finished: a second thread compresses
// and writes page N while page N+1 is laid out, so a document of any length holds only a few pages
// in memory. Just what the documents need: A4 pages, Courier and Courier-Bold in Windows-1253, RGB
// pictures, and objects of the caller's own (a letter's embedded fonts and footers).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/output_file.h"
#include "platform/png_rgb.h"

struct libdeflate_compressor;

namespace corvane {

class PdfFileWriter {
 public:
  PdfFileWriter();
  // An unfinished file is removed; the worker is stopped first.
  ~PdfFileWriter();
  PdfFileWriter(const PdfFileWriter&) = delete;
  PdfFileWriter& operator=(const PdfFileWriter&) = delete;

  // Starts the file as a temporary file beside `target`, or unnamed in the system's temporary
  // folder when no target is known. A read-only target is refused here already.
  void Open(const std::string& target);
  bool IsOpen() const { return file_.IsOpen(); }
  // Compresses and writes each page on the caller's thread instead of a second one: for many
  // small documents written on several threads at once, where a thread started per document and
  // the hand-overs between the two cost more time than they save. Told before Open.
  void WriteOnCallersThread() { onCallersThread_ = true; }
  // Put in place without a flush to disk of its own (see OutputFile::SkipSync).
  void SkipSync() { file_.SkipSync(); }

  void BeginPage();
  bool InPage() const { return inPage_; }
  // The current page's content stream; the caller appends operators to it.
  std::string& Content() { return content_; }
  // The page's resource name for the font; the font object is written with the first page that
  // uses it.
  const char* UseFont(bool bold);
  // A picture as the file stores it: its pixels compressed once, so that the fourteen ranking
  // documents of an all-bands run share one compression (and one decoding) of the letterhead.
  struct Picture {
    uint32_t width = 0, height = 0;
    std::shared_ptr<const std::string> flate;  // the RGB rows, zlib-compressed
  };
  static Picture CompressPicture(const RgbPicture& picture);
  // Pictures, by the caller's key: each is written once, with the page that first uses it.
  bool FindImage(const std::string& key, uint32_t* width, uint32_t* height) const;
  void AddImage(const std::string& key, const Picture& picture);
  std::string UseImage(const std::string& key);
  // Objects of the caller's own (embedded fonts, forms): a number first, the object once it is
  // known. Each goes out with the current page, or with the file's end.
  int ReserveObject() { return NewObject(); }
  void AddObject(int number, std::string whole);
  // A stream, compressed on the writing thread; `dictEntries` go in its dictionary before /Length.
  void AddStream(int number, std::string dictEntries, std::string data);
  // Bytes compressed once, for a stream that several documents share (a font cut alike).
  static std::shared_ptr<const std::string> Compress(std::string_view bytes);
  void AddCompressedStream(int number, std::string dictEntries,
                           std::shared_ptr<const std::string> flate);
  // A font or form of the caller's that the current page uses, under the name its content gives it
  // (named once per page).
  void UseFontResource(std::string name, int number);
  void UseFormResource(std::string name, int number);
  // Hands the page to the writing thread; waits while several pages are already queued.
  void EndPage();

  // Ends the page, writes the page tree, catalogue and cross-reference table, and puts the file in
  // place as `file`, replacing an older one atomically. Throws PdfError; the temporary file is
  // gone whatever happens.
  void Finish(const std::string& file);

 private:
  struct Object {
    int number = 0;
    std::string head;  // the whole object, or a stream's dictionary entries
    std::string data;  // a stream's bytes before compression
    bool stream = false;
    std::shared_ptr<const std::string> flate = {};  // a stream's bytes compressed already
  };
  using Batch = std::vector<Object>;
  struct Node {
    int number;
    std::vector<int> kids;
  };
  struct Image {
    int number;
    int index;
    uint32_t width, height;
  };

  int NewObject() { return next_++; }
  void Put(Batch batch);
  [[noreturn]] void Fail(const std::string& message);
  void Stop() noexcept;
  void Discard() noexcept;
  void Work() noexcept;
  void WriteBatch(Batch& batch);
  void Append(std::string_view bytes);
  void Flush();

  // Main thread only.
  std::string target_;  // what errors name
  bool inPage_ = false;
  bool finished_ = false;
  std::string broken_;  // set once the file has failed: every later call repeats it
  int next_ = 2;        // 1 is the root of the page tree
  int pageCount_ = 0;
  std::vector<Node> nodes_;
  int pageNumber_ = 0, contentNumber_ = 0;
  std::string content_;
  int fontNumber_[2] = {0, 0};
  const char* fontName_[2] = {nullptr, nullptr};  // on the current page
  std::vector<bool> imageUsed_;
  std::vector<std::pair<std::string, int>> pageFonts_, pageForms_;  // the caller's, on this page
  std::map<std::string, Image> images_;
  Batch pending_;  // fonts and pictures that go out with the current page

  // The worker's until it is joined.
  OutputFile file_;
  uint64_t pos_ = 0;
  std::string out_;
  std::vector<uint64_t> offsets_;
  // Level 3 of libdeflate packs the pages within one per cent of what libharu's zlib gave, in a
  // fraction of the time, so that compressing keeps pace with the layout; the compressor belongs to
  // the writing thread.
  static constexpr int kCompressionLevel = 3;
  struct CompressorFree {
    void operator()(libdeflate_compressor* c) const;
  };
  std::unique_ptr<libdeflate_compressor, CompressorFree> compressor_;
  std::unique_ptr<unsigned char[]> zbuf_;
  size_t zcap_ = 0;

  std::mutex mu_;
  std::condition_variable ready_, room_;
  std::vector<Batch> queue_;  // a ring of kQueued slots
  Batch outgoing_;            // finished pages not yet handed to the writing thread
  int outgoingPages_ = 0;
  size_t head_ = 0, count_ = 0;
  bool closing_ = false;
  bool onCallersThread_ = false;
  std::string failure_;
  std::thread worker_;
};

// A number as content streams carry it: single precision, at most five decimals, no trailing
// zeros.
void AppendPdfNumber(std::string& out, double value);
// A literal string with its brackets and backslashes escaped.
void AppendPdfString(std::string& out, std::string_view bytes);

}  // namespace corvane
