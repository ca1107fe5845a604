#include "xlsx/writer.h"

#include <xlsxwriter.h>

#include <filesystem>

#include "util/codec.h"
#include "xlsx/ooxml_escape.h"
#include "xlsx/xml_repair.h"

namespace tf::xlsx {

// The workbook is written to a temporary file beside the target and moved
// over it on save, so a failed save leaves an earlier file whole.
struct SheetWriter::State {
  lxw_workbook* workbook = nullptr;
  lxw_worksheet* sheet = nullptr;
  std::string path;
  std::string temporaryPath;
  lxw_row_t nextRow = 0;
  std::string cell;

  ~State() {
    if (workbook) lxw_workbook_free(workbook);
  }
};

SheetWriter::SheetWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
SheetWriter::SheetWriter(SheetWriter&&) noexcept = default;
SheetWriter& SheetWriter::operator=(SheetWriter&&) noexcept = default;
SheetWriter::~SheetWriter() = default;

Result<SheetWriter> SheetWriter::create(const std::string& path, const std::string& sheetName) {
  auto state = std::make_unique<State>();
  state->path = path;
  state->temporaryPath = path + "." + newUuid().substr(0, 8) + ".tmp";
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  state->workbook = workbook_new_opt(state->temporaryPath.c_str(), &options);
  if (!state->workbook) return fail(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
  if (lxw_error error = workbook_validate_sheet_name(state->workbook, sheetName.c_str()))
    return fail(lxw_strerror(error));
  state->sheet = workbook_add_worksheet(state->workbook, sheetName.c_str());
  if (!state->sheet) return fail(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
  worksheet_activate(state->sheet);
  return SheetWriter(std::move(state));
}

Result<void> SheetWriter::writeRow(std::span<const std::string_view> cells) {
  State& s = *state_;
  if (!s.workbook) return fail("the workbook is already saved");
  for (size_t column = 0; column < cells.size(); ++column) {
    if (cells[column].empty()) continue;
    if (column > LXW_COL_MAX - 1) return fail(lxw_strerror(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE));
    s.cell = XmlTextRepair::repair(cells[column]);
    protectOoxmlEscapes(s.cell);
    lxw_error error = worksheet_write_string(s.sheet, s.nextRow, static_cast<lxw_col_t>(column),
                                             s.cell.c_str(), nullptr);
    if (error) return fail(lxw_strerror(error));
  }
  if (s.nextRow >= LXW_ROW_MAX) return fail(lxw_strerror(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE));
  ++s.nextRow;
  return {};
}

Result<void> SheetWriter::save() {
  State& s = *state_;
  if (!s.workbook) return fail("the workbook is already saved");
  lxw_error error = workbook_close(s.workbook);  // frees the workbook
  s.workbook = nullptr;
  std::error_code ignored;
  if (error) {
    std::filesystem::remove(s.temporaryPath, ignored);
    return fail(lxw_strerror(error));
  }
  std::error_code ec;
  std::filesystem::rename(s.temporaryPath, s.path, ec);
  if (ec) {
    std::filesystem::remove(s.temporaryPath, ignored);
    return fail("cannot save " + s.path + ": " + ec.message());
  }
  return {};
}

}  // namespace tf::xlsx
