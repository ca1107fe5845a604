// Participants from spreadsheets: the template workbook, and the import of a
// filled-in workbook in mode RESET (every row is added), ADD (rows whose bib
// is stored are dropped) or UPDATE (rows whose bib is stored update it).
//
// Only the first sheet is read; its first row is the header row, matched to
// fields through title2Tag and the key table, every further row is one
// participant. The dry run reads and classifies without writing; the import
// writes in one transaction, so a failed import leaves nothing behind.
//
// A bib is compared upper-cased and without blanks around it, and stored so.
// A workbook is refused whole, by the dry run and the import alike, when its
// header row names no bib column, when a bib is in two rows, or when mode
// RESET meets a bib the event file holds; a row without a bib is left out.
//
// Rows stream from the workbook into the database in batches of 500: memory
// grows with the rows to update, not with the rows to add.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_fwd.h"
#include "util/error.h"

namespace tf {

// The template file names by language.
inline constexpr std::string_view kTemplateChinese = "名单模板.xlsx";
inline constexpr std::string_view kTemplateEnglish = "participants_example.xlsx";

// Writes the template for the language ("CHINESE": the Chinese titles,
// anything else: the keys) to the path, replacing an earlier file. Gives the
// path.
Result<std::string> CreateXlsx(const std::string& path, std::string_view language);

// What the reading step found.
struct ParticipantReadResult {
  int64_t readRowNum = 0;           // rows after the header row
  int64_t readColNum = 0;           // header cells that title2Tag recognised
  std::vector<std::string> titles;  // those header cells as written
  int64_t addRowNum = 0;
  int64_t updateRowNum = 0;
  int64_t skipRowNum = 0;  // rows without a bib, left out
};

// The dry run: reads and classifies the rows of the workbook at `path` for
// the mode ("RESET", "ADD" or "UPDATE", already upper-cased); writes nothing.
Result<ParticipantReadResult> ReadParticipantsFromFileTemp(Model& m, const std::string& path,
                                                           std::string_view mode);

// The import: the reading step, then the rows to add (multi-row inserts of
// 500) and the rows to update (their non-empty fields, over the stored
// participant whose bib differs at most in letter case), all in one
// transaction.
Result<ParticipantReadResult> ReadParticipantsFromFile(Model& m, const std::string& path,
                                                       std::string_view mode);

}  // namespace tf
