// The spreadsheet exports for the race office, each written to a workbook at
// the given path (an earlier file is replaced): every live participant with
// every keyed field, the participants whose chips were checked with the time
// of the latest check, and every live pick-up record. Rows stream into the
// workbook, so memory does not grow with the sheet.
#pragma once

#include <string>
#include <string_view>

#include "model/model_fwd.h"
#include "util/error.h"

namespace tf {

inline constexpr std::string_view kParticipantsExport = "participants_export.xlsx";
inline constexpr std::string_view kParticipantsChipExport = "participantsChip_export.xlsx";
inline constexpr std::string_view kDistributeRecordsExport = "distributeRecords_export.xlsx";

// Columns: the 20 participant keys, read straight from the rows of the live
// participants. Gives the path.
Result<std::string> ExportParticipants(Model& m, const std::string& path);

// Columns Bib, Name, Gender, Contest, ChipCode, Created_At: one row per
// participant holding a chip's latest check, latest first.
Result<std::string> ExportParticipantsChip(Model& m, const std::string& path);

// Columns: the 9 pick-up record keys, read straight from the rows of the live
// pick-up records.
Result<std::string> ExportDistributeRecords(Model& m, const std::string& path);

}  // namespace tf
