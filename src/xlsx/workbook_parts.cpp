/*
 * Reads the two kinds of XML that tie a package together and resolves the names in them. The
 * readers gather plain records from start tags, in document order, and leave links between records
 * to the caller: a sheet's relationshipId is matched against Relationship::id, and the target
 * found there goes through resolveTarget to become a part name in the archive.
 */
#include "xlsx/workbook_parts.h"

#include <algorithm>

#include "util/strings.h"
#include "xlsx/xml_part.h"

namespace tf::xlsx {

namespace {

class RelationshipsReader : public XmlPartReader {
 public:
  std::vector<Relationship> relationships;

  void onStart(std::string_view name, const char** attributes) override {
    if (name != "Relationship") return;
    Relationship r;
    // Missing attributes leave their fields empty and the entry is kept; without TargetMode the
    // relationship counts as internal.
    if (auto* id = attribute(attributes, "Id")) r.id = id;
    if (auto* type = attribute(attributes, "Type")) r.type = type;
    if (auto* target = attribute(attributes, "Target")) r.target = target;
    if (auto* mode = attribute(attributes, "TargetMode"))
      r.external = equalsIgnoreCaseAscii(mode, "External");
    relationships.push_back(std::move(r));
  }
  void onEnd(std::string_view) override {}
};

class WorkbookReader : public XmlPartReader {
 public:
  WorkbookInfo info;

  void onStart(std::string_view name, const char** attributes) override {
    if (name == "workbookPr") {
      const char* date1904 = attribute(attributes, "date1904");
      // XML booleans may be written as "1" or "true"; any other value, or none, selects the 1900
      // system.
      info.date1904 = date1904 && (std::string_view(date1904) == "1" ||
                                   equalsIgnoreCaseAscii(date1904, "true"));
    } else if (name == "sheets") {
      inSheets_ = true;
    } else if (name == "sheet" && inSheets_) {
      SheetEntry sheet;
      if (auto* n = attribute(attributes, "name")) sheet.name = n;
      if (auto* id = attribute(attributes, "id")) sheet.relationshipId = id;
      info.sheets.push_back(std::move(sheet));
    }
  }
  void onEnd(std::string_view name) override {
    if (name == "sheets") inSheets_ = false;
  }

 private:
  bool inSheets_ = false;
};

}  // namespace

std::string relationshipsPartOf(const std::string& part) {
  size_t slash = part.rfind('/');
  std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  return folder + "_rels/" + file + ".rels";
}

Result<std::vector<Relationship>> readRelationships(zip_t* archive, const std::string& relsPart) {
  // Parts without relationships are normal, so absence is no error, whereas a part that is present
  // but cannot be read fails.
  if (!hasPart(archive, relsPart)) return std::vector<Relationship>{};
  RelationshipsReader reader;
  TF_TRY(readXmlPart(archive, relsPart, reader));
  // A member is not moved implicitly on return; without std::move the list would be copied.
  return std::move(reader.relationships);
}

std::string resolveTarget(const std::string& sourcePart, const std::string& target) {
  std::string path = target;
  std::replace(path.begin(), path.end(), '\\', '/');
  // A leading "/" counts from the package root, and archive names have none, so it is dropped.
  // Otherwise the source's folder goes in front: "worksheets/sheet1.xml" from "xl/workbook.xml"
  // gives "xl/worksheets/sheet1.xml".
  if (path.starts_with('/')) {
    path.erase(0, 1);
  } else {
    size_t slash = sourcePart.rfind('/');
    if (slash != std::string::npos) path = sourcePart.substr(0, slash + 1) + path;
  }
  std::vector<std::string_view> segments;
  for (auto segment : split(path, '/')) {
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // A ".." at the root is dropped, so "../../a.xml" from "xl/workbook.xml" gives "a.xml" and
      // the result never starts with "..".
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string resolved;
  for (auto segment : segments) {
    if (!resolved.empty()) resolved += '/';
    resolved += segment;
  }
  return resolved;
}

const Relationship* findByRole(const std::vector<Relationship>& relationships,
                               std::string_view role) {
  for (const auto& r : relationships) {
    // Comparing only the last segment accepts both the transitional and the strict OOXML
    // namespaces, whose URIs differ before it. The pointer returned refers into the caller's
    // vector and holds only while that is unchanged.
    size_t slash = r.type.rfind('/');
    std::string_view last = slash == std::string::npos ? std::string_view(r.type)
                                                       : std::string_view(r.type).substr(slash + 1);
    if (!r.external && last == role) return &r;
  }
  return nullptr;
}

Result<WorkbookInfo> readWorkbookInfo(zip_t* archive, const std::string& part) {
  WorkbookReader reader;
  TF_TRY(readXmlPart(archive, part, reader));
  return std::move(reader.info);
}

}  // namespace tf::xlsx
