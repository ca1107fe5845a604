// Turns bytes into text that an XML parser accepts as UTF-8: sequences that
// are not well-formed UTF-8, and characters XML forbids (control characters
// other than tab, line feed and carriage return; U+FFFE and U+FFFF), become
// U+FFFD. Workbooks from careless producers carry such bytes in their
// strings; repaired, the rest of the workbook still reads and every text
// that comes out is valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tf::xlsx {

class XmlTextRepair {
 public:
  // Gives the repaired bytes of the next chunk of a stream, valid until the
  // next call. A sequence cut by the end of the chunk is held back and
  // joined with the next one; `last` ends the stream.
  std::string_view feed(std::string_view chunk, bool last);

  // Repairs a whole text.
  static std::string repair(std::string_view text);

 private:
  std::string carry_;
  std::string out_;
};

}  // namespace tf::xlsx
