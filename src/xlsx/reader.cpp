#include "xlsx/reader.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "util/strings.h"
#include "xlsx/cell_formats.h"
#include "xlsx/shared_strings.h"
#include "xlsx/sheet_reader.h"
#include "xlsx/workbook_parts.h"
#include "xlsx/xml_part.h"

namespace tf::xlsx {

// Closes a workbook's archive without writing to it. Named outside the
// file-local namespace because Workbook::State holds one.
struct WorkbookArchiveCloser {
  // Discarding closes the archive without writing anything back, which suits one opened read-only.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, WorkbookArchiveCloser>;

namespace {

Result<Archive> openArchive(const std::string& path) {
  std::error_code ec;
  // The error_code overload does not throw; a path that does not exist passes on to zip_open,
  // which reports ZIP_ER_NOENT.
  if (std::filesystem::is_directory(path, ec)) return fail("a folder, not a workbook");
  int code = 0;
  Archive archive(zip_open(path.c_str(), ZIP_RDONLY, &code));
  if (archive) return archive;
  switch (code) {
    case ZIP_ER_NOENT:
      return fail("no such file");
    case ZIP_ER_NOZIP:
      return fail("not an XLSX workbook (not a zip archive)");
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_EOF:
      return fail(zipErrorText(code) + " (damaged archive)");
    default:
      return fail(zipErrorText(code));
  }
}

// The workbook part: the package's officeDocument relationship names it.
Result<std::string> findWorkbookPart(zip_t* archive) {
  auto relationships = TF_TRY(readRelationships(archive, "_rels/.rels"));
  std::string part;
  if (auto* r = findByRole(relationships, "officeDocument")) part = resolveTarget("", r->target);
  // A package with no relationships part, or whose relationship leads nowhere, still opens if the
  // workbook has its customary name.
  if (part.empty() || !hasPart(archive, part)) part = "xl/workbook.xml";
  if (!hasPart(archive, part)) return fail("not an XLSX workbook (no workbook part)");
  // The check is on the part's name, in any case: "xl/workbook.bin" is refused here, before its
  // content reaches the XML parser.
  if (!toLowerAscii(part).ends_with(".xml"))
    return fail("not an XLSX workbook (binary workbook part " + part +
                "; save the workbook as .xlsx)");
  return part;
}

}  // namespace

struct Workbook::State {
  Archive archive;
  std::vector<std::string> sheetNames;
  std::vector<std::string> sheetParts;  // "" when the workbook names none
  bool date1904 = false;
  SharedStrings strings;
  CellFormats formats;

  Result<void> load(const Pieces& pieces) {
    zip_t* zip = archive.get();
    auto workbookPart = TF_TRY(findWorkbookPart(zip));
    auto info = TF_TRY(readWorkbookInfo(zip, workbookPart));
    date1904 = info.date1904;
    auto relationships = TF_TRY(readRelationships(zip, relationshipsPartOf(workbookPart)));
    for (const auto& sheet : info.sheets) {
      std::string part;
      for (const auto& r : relationships)
        if (r.id == sheet.relationshipId && !r.external)
          part = resolveTarget(workbookPart, r.target);
      sheetNames.push_back(sheet.name);
      sheetParts.push_back(std::move(part));
    }
    if (auto* r = findByRole(relationships, "styles")) {
      auto read = CellFormats::read(zip, resolveTarget(workbookPart, r->target));
      if (!read) return std::unexpected(read.error());
      formats = std::move(*read);
    }
    if (auto* r = findByRole(relationships, "sharedStrings")) {
      // Each sheet part counts once, and no more than a sheet may unpack to.
      std::set<std::string> counted;
      uint64_t sheetBytes = 0;
      for (const auto& part : sheetParts)
        if (!part.empty() && counted.insert(part).second)
          sheetBytes += std::min(declaredPartSize(zip, part), kMaxLargePartBytes);
      auto read = SharedStrings::read(zip, resolveTarget(workbookPart, r->target),
                                      SharedStrings::Limits::forSheets(sheetBytes), pieces);
      if (!read) return std::unexpected(read.error());
      strings = std::move(*read);
    }
    return {};
  }
};

Workbook::Workbook(std::unique_ptr<State> state) : state_(std::move(state)) {}
// A move leaves the source with a null state_, so it may only be destroyed or assigned to
// afterwards.
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

Result<Workbook> Workbook::open(const std::string& path, const Pieces& sharedStrings) {
  auto state = std::make_unique<State>();
  auto archive = openArchive(path);
  if (!archive) return fail("cannot open workbook " + path + ": " + archive.error().message);
  state->archive = std::move(*archive);
  if (auto loaded = state->load(sharedStrings); !loaded)
    return fail("cannot open workbook " + path + ": " + loaded.error().message);
  return Workbook(std::move(state));
}

const std::vector<std::string>& Workbook::sheetNames() const {
  return state_->sheetNames;
}

Result<void> Workbook::readRows(size_t index, const RowFn& onRow, const Pieces& pieces) const {
  if (index >= state_->sheetNames.size())
    return fail("the workbook has no sheet number " + std::to_string(index + 1));
  const std::string& name = state_->sheetNames[index];
  const std::string& part = state_->sheetParts[index];
  if (part.empty()) return fail("sheet \"" + name + "\": the workbook names no part for it");
  if (!hasPart(state_->archive.get(), part))
    return fail("sheet \"" + name + "\": its part " + part + " is missing from the workbook");
  SheetContext context{name, state_->strings, state_->formats, state_->date1904};
  return readSheetRows(state_->archive.get(), part, context, onRow, pieces);
}

}  // namespace tf::xlsx
