// Test workbooks made from XML texts: the parts of a small XLSX package are
// written into a real zip archive (libzip), so a test states exactly the
// XML a producer would write, including forms that no library at hand
// writes and damaged or hostile files.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tf::xlsx::test {

struct Part {
  std::string name;
  std::string body;
};

struct WorkbookContent {
  // Sheet names with the XML inside each sheet's <sheetData>.
  std::vector<std::pair<std::string, std::string>> sheets;
  // The <si> items of the shared strings part; no part when empty.
  std::vector<std::string> sharedStrings;
  // The workbook's own number formats (id, code) and the format id of each
  // cell style, style 0 first; no styles part when both are empty.
  std::vector<std::pair<int, std::string>> numFmts;
  std::vector<int> cellXfs;
  bool date1904 = false;
};

// The parts of a package with the content's sheets. Sheet parts have names
// that are not "sheetN.xml" and relationship ids in reverse order, so a
// reader must follow the relationships to find them.
std::vector<Part> workbookParts(const WorkbookContent& content);

// Writes the parts into a zip archive at path, deflated or, when not
// `compressed`, stored as they are (so a test can change bytes of a part
// without breaking its compression).
void writeArchive(const std::string& path, const std::vector<Part>& parts, bool compressed = true);

// A test's workbooks in one folder, each written under a name of its own
// ("book1.xlsx", "book2.xlsx", ...). The folder outlives this.
class WorkbookFiles {
 public:
  explicit WorkbookFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // Writes the parts as the next workbook (writeArchive); its path.
  std::string write(const std::vector<Part>& parts);

 private:
  std::filesystem::path folder_;
  int count_ = 0;
};

// Reads every part of a zip archive.
std::vector<Part> readArchive(const std::string& path);

// Replaces the body of one part (added when missing).
void setPart(std::vector<Part>& parts, const std::string& name, std::string body);

// Escapes &, < and > for XML text.
std::string xmlText(const std::string& text);

}  // namespace tf::xlsx::test
