/*
 * Turns a workbook's styles part into a table from cell style to compiled number format. The
 * reader collects the workbook's own codes and the format number of each style in document order;
 * after that, each distinct number is compiled once and shared by the styles that use it.
 */
#include "xlsx/cell_formats.h"

#include <map>

#include "util/strings.h"
#include "xlsx/xml_part.h"

namespace tf::xlsx {

namespace {

int formatId(const char* text) {
  // A missing, unreadable, negative or very large number becomes 0, the built-in General.
  auto id = text ? parseInt64(text) : std::nullopt;
  return id && *id >= 0 && *id < (1 << 20) ? static_cast<int>(*id) : 0;
}

class StylesReader : public XmlPartReader {
 public:
  std::map<int, std::string> codes;  // the workbook's own formats
  std::vector<int> styleFormatIds;   // per cell style

  void onStart(std::string_view name, const char** attributes) override {
    if (name == "numFmts") {
      inNumFmts_ = true;
    } else if (name == "cellXfs") {
      inCellXfs_ = true;
    } else if (name == "numFmt" && inNumFmts_) {
      const char* code = attribute(attributes, "formatCode");
      // An element without a code still gets an entry, as General.
      codes[formatId(attribute(attributes, "numFmtId"))] = code ? code : "General";
    } else if (name == "xf" && inCellXfs_) {
      // xf elements also occur under cellStyleXfs; taking only those in cellXfs keeps the position
      // equal to a cell's style index.
      styleFormatIds.push_back(formatId(attribute(attributes, "numFmtId")));
    }
  }
  void onEnd(std::string_view name) override {
    if (name == "numFmts") inNumFmts_ = false;
    if (name == "cellXfs") inCellXfs_ = false;
  }

 private:
  bool inNumFmts_ = false, inCellXfs_ = false;
};

}  // namespace

// Slot 0 is General, the fallback of forStyle.
CellFormats::CellFormats() : formats_(1) {}

Result<CellFormats> CellFormats::read(zip_t* archive, const std::string& part) {
  StylesReader reader;
  TF_TRY(readXmlPart(archive, part, reader));
  CellFormats formats;
  std::map<int, uint32_t> compiled;  // format id -> index in formats_
  for (int id : reader.styleFormatIds) {
    auto [it, added] = compiled.try_emplace(id, 0);
    if (added) {
      auto own = reader.codes.find(id);
      // The workbook's own code wins over a built-in one of the same number.
      std::string_view code =
          own != reader.codes.end() ? std::string_view(own->second) : builtinFormatCode(id);
      if (code.empty()) code = "General";
      it->second = static_cast<uint32_t>(formats.formats_.size());
      formats.formats_.emplace_back(code);
    }
    formats.styleFormat_.push_back(it->second);
  }
  return formats;
}

}  // namespace tf::xlsx
