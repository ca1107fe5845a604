// The package parts that lead to the sheets: relationships (which part
// plays which role, e.g. the sheet behind a sheet name) and the workbook
// part (sheet names in order, the date system).
#pragma once

#include <zip.h>

#include <string>
#include <vector>

#include "util/error.h"

namespace tf::xlsx {

struct Relationship {
  std::string id;
  std::string type;    // a URI; its last segment names the role ("worksheet")
  std::string target;  // relative to the source part, or absolute from "/"
  bool external = false;
};

// The relationships part of a part: "xl/workbook.xml" has
// "xl/_rels/workbook.xml.rels"; the package itself has "_rels/.rels".
std::string relationshipsPartOf(const std::string& part);

// Reads a relationships part; a missing part gives none.
Result<std::vector<Relationship>> readRelationships(zip_t* archive, const std::string& relsPart);

// The part name a relationship of `sourcePart` points to, with "." and ".."
// resolved.
std::string resolveTarget(const std::string& sourcePart, const std::string& target);

// The first internal relationship whose type ends in "/" + role, or null.
const Relationship* findByRole(const std::vector<Relationship>& relationships,
                               std::string_view role);

struct SheetEntry {
  std::string name;
  std::string relationshipId;
};

struct WorkbookInfo {
  std::vector<SheetEntry> sheets;
  bool date1904 = false;
};

Result<WorkbookInfo> readWorkbookInfo(zip_t* archive, const std::string& part);

}  // namespace tf::xlsx
