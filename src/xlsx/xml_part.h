// Reading one XML part of a workbook archive: the part is decompressed and
// parsed in chunks (libzip, expat), so memory does not grow with the part.
//
// Guards against hostile parts: bytes that are not UTF-8 are repaired (see
// xml_repair.h), a document type declaration (the way to entity bombs and
// outside entities; workbooks never have one) is refused, and so are
// elements nested deeper than 256 levels, a single tag longer than 4 MB,
// and a part whose size differs from what the archive says. Every part is
// read to its end, so the archive's checksum of it is always checked.
//
// Work is bounded before it starts by the sizes the archive declares (the
// reader refuses a part that grows past its declared size): a part larger
// than its caller allows, or one packed far tighter than any workbook XML
// packs (a zip bomb), is refused unread.
#pragma once

#include <zip.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace tf::xlsx {

// Receives the elements of one part in document order. Element and
// attribute names come without their namespace prefix ("x:row" is "row").
class XmlPartReader {
 public:
  virtual ~XmlPartReader() = default;
  virtual void onStart(std::string_view name, const char** attributes) = 0;
  virtual void onEnd(std::string_view name) = 0;
  virtual void onText(std::string_view) {}

  // The value of an attribute by its name without prefix, or null.
  static const char* attribute(const char** attributes, std::string_view name);

 protected:
  // Stops the reading with an error.
  void fail(std::string message);
  // Stops the reading successfully: the rest of the part is not needed.
  void finish();

 private:
  friend class XmlPartParser;
  void* parser_ = nullptr;
  std::optional<std::string> error_;
  bool finished_ = false;
  int depth_ = 0;
};

// Whether the archive holds the part (names compared without letter case,
// as part names are).
bool hasPart(zip_t* archive, const std::string& partName);

// The uncompressed size the archive declares for the part; 0 when it is
// missing.
uint64_t declaredPartSize(zip_t* archive, const std::string& partName);

// The most a small part (the workbook, relationships, styles) may unpack to.
inline constexpr uint64_t kMaxSmallPartBytes = uint64_t{64} << 20;
// The most a sheet or the shared strings may unpack to: several times what
// a workbook of 100,000 participants needs (a sheet of about 70 MB).
inline constexpr uint64_t kMaxLargePartBytes = uint64_t{256} << 20;

// A part being read: its bytes as a parser takes them, chunk by chunk in
// order (decompressed, checked against what the archive says, repaired into
// UTF-8), read a few chunks ahead on a thread of its own. Opening checks
// what readXmlPart checks before it reads.
class XmlPartStream {
 public:
  struct Chunk {
    std::string bytes;
    bool last = false;   // the part ends with it
    bool utf16 = false;  // the part is UTF-16 (left as it is)
  };
  static Result<XmlPartStream> open(zip_t* archive, const std::string& partName, uint64_t maxBytes);
  XmlPartStream(XmlPartStream&&) noexcept;
  ~XmlPartStream();

  // The next chunk, or the failure (a damaged archive, a tag too long) that
  // ends the part there.
  Result<Chunk> next();
  // Gives a chunk's bytes back for a later chunk.
  void recycle(std::string bytes);
  // The parser has what it needs: the rest is read only for the archive's
  // checks, whose outcome this gives.
  Result<void> drain();

 private:
  class Chunks;
  struct FileCloser {
    void operator()(zip_file_t* file) const;
  };
  XmlPartStream();
  std::unique_ptr<zip_file_t, FileCloser> file_;
  std::unique_ptr<Chunks> chunks_;
};

// One XML parser feeding a reader, given a document (or a piece of one)
// piece by piece. `depth` is how deep the reader already is: a piece from
// inside a document starts at the depth of its place there.
class XmlFeed {
 public:
  static Result<XmlFeed> create(XmlPartReader& reader, bool utf16, int depth = 0);
  XmlFeed(XmlFeed&&) noexcept;
  XmlFeed& operator=(XmlFeed&&) noexcept;
  ~XmlFeed();

  // Parses the next bytes; `last` ends the document. Errors name the part.
  Result<void> feed(const std::string& partName, std::string_view bytes, bool last);
  // Whether the reader stopped the reading, having what it needs.
  bool finished() const;
  // How deep in elements the reader is.
  int depth() const;

 private:
  struct Parser;
  explicit XmlFeed(XmlPartReader& reader);
  XmlPartReader* reader_;
  std::unique_ptr<Parser> parser_;
};

// Streams the part through the reader. Fails when the part is missing,
// declares more than maxBytes, the archive is damaged (a bad checksum
// included), the XML is not well-formed, a guard trips or the reader fails.
Result<void> readXmlPart(zip_t* archive, const std::string& partName, XmlPartReader& reader,
                         uint64_t maxBytes = kMaxSmallPartBytes);

// The archive library's text for an error code, as zip_open gives one.
std::string zipErrorText(int code);

}  // namespace tf::xlsx
