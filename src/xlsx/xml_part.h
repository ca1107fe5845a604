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

// Streams the part through the reader. Fails when the part is missing,
// declares more than maxBytes, the archive is damaged (a bad checksum
// included), the XML is not well-formed, a guard trips or the reader fails.
Result<void> readXmlPart(zip_t* archive, const std::string& partName, XmlPartReader& reader,
                         uint64_t maxBytes = kMaxSmallPartBytes);

// The archive library's text for an error code, as zip_open gives one.
std::string zipErrorText(int code);

}  // namespace tf::xlsx
