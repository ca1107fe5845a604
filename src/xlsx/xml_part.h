// Reading one XML part of a workbook archive: the part is decompressed and
// parsed in chunks (libzip, expat), so memory does not grow with the part.
//
// Guards against hostile parts: bytes that are not UTF-8 are repaired (see
// xml_repair.h), a document type declaration (the way to entity bombs and
// outside entities; workbooks never have one) is refused, and so are
// elements nested deeper than 256 levels, a single tag longer than 4 MB,
// and a part whose size differs from what the archive says.
#pragma once

#include <zip.h>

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

// Streams the part through the reader. Fails when the part is missing, the
// archive is damaged, the XML is not well-formed, a guard trips or the
// reader fails.
Result<void> readXmlPart(zip_t* archive, const std::string& partName, XmlPartReader& reader);

// The archive library's text for an error code, as zip_open gives one.
std::string zipErrorText(int code);

}  // namespace tf::xlsx
