#include "test_workbook.h"

#include <zip.h>

#include <stdexcept>

namespace tf::xlsx::test {

namespace {

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRel = "http://schemas.openxmlformats.org/package/2006/relationships";

std::string relationship(const std::string& id, const std::string& role,
                         const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRel + "/" + role + "\" Target=\"" + target +
         "\"/>";
}

}  // namespace

std::vector<Part> workbookParts(const WorkbookSpec& spec) {
  std::vector<Part> parts;
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
  parts.push_back({"[Content_Types].xml", types});
  parts.push_back({"_rels/.rels", std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"") +
                                      kPackageRel + "\">" +
                                      relationship("rId1", "officeDocument", "xl/workbook.xml") +
                                      "</Relationships>"});
  std::string workbook = std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + kMain +
                         "\" xmlns:r=\"" + kRel + "\">";
  if (spec.date1904) workbook += "<workbookPr date1904=\"1\"/>";
  workbook += "<sheets>";
  std::string rels =
      std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"") + kPackageRel + "\">";
  size_t n = spec.sheets.size();
  for (size_t i = 0; i < n; ++i) {
    std::string id = "rId" + std::to_string(n - i);
    std::string file = "worksheets/data" + std::to_string(i + 1) + ".xml";
    workbook += "<sheet name=\"" + xmlText(spec.sheets[i].first) + "\" sheetId=\"" +
                std::to_string(i + 1) + "\" r:id=\"" + id + "\"/>";
    rels += relationship(id, "worksheet", file);
    parts.push_back({"xl/" + file, std::string("<?xml version=\"1.0\"?><worksheet xmlns=\"") +
                                       kMain + "\"><sheetData>" + spec.sheets[i].second +
                                       "</sheetData></worksheet>"});
  }
  workbook += "</sheets></workbook>";
  if (!spec.sharedStrings.empty()) {
    std::string sst = std::string("<?xml version=\"1.0\"?><sst xmlns=\"") + kMain + "\">";
    for (const auto& item : spec.sharedStrings) sst += "<si>" + item + "</si>";
    parts.push_back({"xl/sharedStrings.xml", sst + "</sst>"});
    rels += relationship("rIdS", "sharedStrings", "sharedStrings.xml");
  }
  if (!spec.numFmts.empty() || !spec.cellXfs.empty()) {
    std::string styles = std::string("<?xml version=\"1.0\"?><styleSheet xmlns=\"") + kMain + "\">";
    styles += "<numFmts>";
    for (const auto& [id, code] : spec.numFmts)
      styles +=
          "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + xmlText(code) + "\"/>";
    styles += "</numFmts><cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs><cellXfs>";
    for (int id : spec.cellXfs) styles += "<xf numFmtId=\"" + std::to_string(id) + "\"/>";
    styles += "</cellXfs></styleSheet>";
    parts.push_back({"xl/styles.xml", styles});
    rels += relationship("rIdT", "styles", "/xl/styles.xml");
  }
  parts.push_back({"xl/workbook.xml", workbook});
  parts.push_back({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
  return parts;
}

void writeArchive(const std::string& path, const std::vector<Part>& parts) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot create " + path);
  for (const auto& part : parts) {
    zip_source_t* source = zip_source_buffer(archive, part.body.data(), part.body.size(), 0);
    if (!source || zip_file_add(archive, part.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
      throw std::runtime_error("cannot add " + part.name);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path);
}

void setPart(std::vector<Part>& parts, const std::string& name, std::string body) {
  for (auto& part : parts) {
    if (part.name == name) {
      part.body = std::move(body);
      return;
    }
  }
  parts.push_back({name, std::move(body)});
}

std::string xmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace tf::xlsx::test
