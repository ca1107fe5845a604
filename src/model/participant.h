// The participant operations of the data model on the open event database:
// the full read into the model's participant list, lookup, create, update and
// delete by a field, and the two statements over the whole table.
//
// A lookup or deletion names its column by a Field text, which must equal
// the upper-cased name of a column of participant_models once upper-cased;
// only the table's own column name ever reaches the statement, and values
// are bound as parameters. Used under the request lock only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_fwd.h"
#include "model/record_rows_stream.h"
#include "model/records.h"
#include "util/error.h"
#include "util/text_chunks.h"

namespace tf {

// Reads every live participant, in id order, into m.Participants. Without an
// open database: "data base not connected" (also on the console).
Result<void> GetAllParticipants(Model& m);

// Every live participant, in id order, as the JSON list of their records,
// written straight from the rows while it is sent, and the distinct Contest
// texts among them (NULL read as the empty text) in order of first
// appearance, read from the same state of the table. The rows' workers are
// not started yet. Fails as GetAllParticipants.
struct ParticipantListing {
  std::vector<std::string> contests;
  std::unique_ptr<LiveRowsStream<ParticipantModel>> rows;
};
Result<ParticipantListing> ListAllParticipants(Model& m, PieceMemory memory);

// The live participants whose column named by `field` equals `value`, in id
// order. A field that names no column fails before any statement runs.
Result<std::vector<ParticipantModel>> GetParticipant(Model& m, std::string_view field,
                                                     std::string_view value);

// Decodes the body as one participant and inserts it; the Bib is stored as
// sent, an ID in the body becomes the row's id. Gives the inserted record.
Result<ParticipantModel> CreateParticipant(Model& m, std::string_view body);

// Decodes the body as one participant and writes its non-empty fields over
// the live row with its ID (updated_at becomes now). No ID, or an ID that
// matches no row, changes nothing. Gives the decoded body with UpdatedAt set.
Result<ParticipantModel> UpdateParticipant(Model& m, std::string_view body);

// Removes every row, marked ones included, whose column named by `field`
// equals `value`. Deleting nothing is no error.
Result<void> DeleteParticipant(Model& m, std::string_view field, std::string_view value);

// Removes every row of participant_models.
Result<void> DeleteAllParticipants(Model& m);

// Counts every row of participant_models, marked ones included.
Result<int64_t> CountParticipants(Model& m);

// One page of the live participants whose bib, name, ID number or chip code
// contains `search` (letter case of ASCII letters ignored; every participant
// when it is empty), in id order, with the number of all that match.
struct ParticipantPage {
  int64_t total = 0;
  std::vector<ParticipantModel> participants;
};
Result<ParticipantPage> SearchParticipants(Model& m, std::string_view search, int64_t offset,
                                           int64_t limit);

// The column of participant_models that a Field text names.
Result<std::string_view> participantColumn(std::string_view field);

}  // namespace tf
