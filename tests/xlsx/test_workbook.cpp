#include "test_workbook.h"

#include <zip.h>

#include <stdexcept>

#include "util/strings.h"

namespace tf::xlsx::test {

namespace {

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves twice: as the namespace of the r: prefix in the workbook part and, with a role appended,
// as the type of a relationship.
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRel = "http://schemas.openxmlformats.org/package/2006/relationships";

// The arguments are put in without escaping, so they must be free of quotes and other markup
// characters.
std::string relationship(const std::string& id, const std::string& role,
                         const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRel + "/" + role + "\" Target=\"" + target +
         "\"/>";
}

}  // namespace

std::vector<Part> workbookParts(const WorkbookContent& content) {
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
  if (content.date1904) workbook += "<workbookPr date1904=\"1\"/>";
  workbook += "<sheets>";
  // Grows alongside the workbook text, because each sheet needs an entry in both under the same
  // id. Both become parts at the end, once the strings and styles have added their own
  // relationships.
  std::string rels =
      std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"") + kPackageRel + "\">";
  size_t n = content.sheets.size();
  for (size_t i = 0; i < n; ++i) {
    // Ids run backwards while file numbers run forwards: of two sheets the first gets rId2 and
    // data1.xml, the second rId1 and data2.xml. A reader that goes by id order instead of
    // following the relationship gets the wrong sheet.
    std::string id = "rId" + std::to_string(n - i);
    std::string file = "worksheets/data" + std::to_string(i + 1) + ".xml";
    workbook += "<sheet name=\"" + xmlText(content.sheets[i].first) + "\" sheetId=\"" +
                std::to_string(i + 1) + "\" r:id=\"" + id + "\"/>";
    rels += relationship(id, "worksheet", file);
    parts.push_back({"xl/" + file, std::string("<?xml version=\"1.0\"?><worksheet xmlns=\"") +
                                       kMain + "\"><sheetData>" + content.sheets[i].second +
                                       "</sheetData></worksheet>"});
  }
  workbook += "</sheets></workbook>";
  // Without shared strings neither the part nor its relationship is written, so tests also cover
  // workbooks that lack them. Styles are treated the same way.
  if (!content.sharedStrings.empty()) {
    std::string sst = std::string("<?xml version=\"1.0\"?><sst xmlns=\"") + kMain + "\">";
    for (const auto& item : content.sharedStrings) sst += "<si>" + item + "</si>";
    parts.push_back({"xl/sharedStrings.xml", sst + "</sst>"});
    // An id without a number cannot clash with those of the sheets, however many there are.
    rels += relationship("rIdS", "sharedStrings", "sharedStrings.xml");
  }
  if (!content.numFmts.empty() || !content.cellXfs.empty()) {
    std::string styles = std::string("<?xml version=\"1.0\"?><styleSheet xmlns=\"") + kMain + "\">";
    styles += "<numFmts>";
    for (const auto& [id, code] : content.numFmts)
      styles +=
          "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + xmlText(code) + "\"/>";
    // The xf in cellStyleXfs is not one that cells refer to. A reader that counted it would be off
    // by one and give cells with style 0 the date format 14.
    styles += "</numFmts><cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs><cellXfs>";
    for (int id : content.cellXfs) styles += "<xf numFmtId=\"" + std::to_string(id) + "\"/>";
    styles += "</cellXfs></styleSheet>";
    parts.push_back({"xl/styles.xml", styles});
    // The leading slash makes the target start at the package root, while the other targets are
    // relative to the xl folder, so both forms get read.
    rels += relationship("rIdT", "styles", "/xl/styles.xml");
  }
  parts.push_back({"xl/workbook.xml", workbook});
  parts.push_back({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
  return parts;
}

void writeArchive(const std::string& path, const std::vector<Part>& parts, bool compressed) {
  int error = 0;
  // ZIP_TRUNCATE drops the entries of a file that already exists at this path, so nothing old is
  // mixed in.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot create " + path);
  for (const auto& part : parts) {
    // The last argument 0 leaves the buffer with the caller. libzip reads it only when the archive
    // is closed, so parts must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, part.body.data(), part.body.size(), 0);
    zip_int64_t index =
        source ? zip_file_add(archive, part.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                              compressed ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0)
      throw std::runtime_error("cannot add " + part.name);
  }
  // The file is written here and not by the calls above, so a full disk or a bad path may show up
  // only now.
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path);
}

std::string WorkbookFiles::write(const std::vector<Part>& parts) {
  const std::string path = (folder_ / ("book" + std::to_string(++count_) + ".xlsx")).string();
  writeArchive(path, parts);
  return path;
}

std::vector<Part> readArchive(const std::string& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) throw std::runtime_error("cannot open " + path);
  std::vector<Part> parts;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    if (!file || zip_stat_index(archive, i, 0, &stat) != 0)
      throw std::runtime_error("cannot read " + path);
    // stat.size is the size after decompression, so the body is made large enough for one read to
    // fill it. The name is copied because libzip's string goes away with the archive.
    Part part{stat.name, std::string(stat.size, '\0')};
    zip_int64_t n = zip_fread(file, part.body.data(), part.body.size());
    zip_fclose(file);
    // Covers both a short read and the -1 that zip_fread returns on an error.
    if (n != static_cast<zip_int64_t>(part.body.size()))
      throw std::runtime_error("cannot read " + path);
    parts.push_back(std::move(part));
  }
  // Closes the archive without writing anything back, which is all that a file opened for reading
  // needs.
  zip_discard(archive);
  return parts;
}

// Replaces the body in place, so the part keeps its position in the archive; a name not yet in the
// list is added at the end.
void setPart(std::vector<Part>& parts, const std::string& name, std::string body) {
  for (auto& part : parts) {
    if (part.name == name) {
      part.body = std::move(body);
      return;
    }
  }
  parts.push_back({name, std::move(body)});
}

// Needed for values such as the sheet name "Second & more", whose bare ampersand would make the
// workbook part ill-formed.
std::string xmlText(const std::string& text) {
  return markupEscaped(text);
}

}  // namespace tf::xlsx::test
