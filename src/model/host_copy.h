// What an extension station copies from its host, stored: the host's
// participant list, received into a staging file of its own and then put in
// the place of the local list in one short transaction; and the host's
// settings and files, stored together in one transaction.
//
// A staging file is written without the request lock (it is no part of the
// event file); everything that touches M runs under the lock.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "db/database.h"
#include "model/model_fwd.h"
#include "model/records.h"
#include "util/error.h"
#include "util/time.h"

namespace tf {

// The name of every staging file starts with this; one a crash left is
// removed at the next start.
inline constexpr std::string_view kStagingPrefix = ".staging-";

// A participant list being received, in a database file of its own with the
// participant table as an event file has it, so that a record the table
// would refuse (a bib or an id twice) is refused while the list arrives,
// with the same message. The file goes with the object.
class StagedParticipants {
 public:
  // Makes a new staging file in `folder`.
  static Result<StagedParticipants> create(const std::filesystem::path& folder);
  ~StagedParticipants();
  // The file goes with the object moved to.
  StagedParticipants(StagedParticipants&& other) noexcept;
  StagedParticipants& operator=(StagedParticipants&&) = delete;

  // Adds participants as they are: their ids become the rows' ids (0: the
  // next free one), their times stay and a missing time becomes `now`.
  Result<void> add(std::span<ParticipantModel> participants, const Time& now);
  // Ends the list: what was added is written and the file closed.
  Result<void> finish();

  const std::filesystem::path& path() const { return path_; }
  size_t count() const { return count_; }

 private:
  StagedParticipants(std::filesystem::path path, db::Database db);

  std::filesystem::path path_;
  std::optional<db::Database> db_;
  size_t count_ = 0;
};

// Replaces every row of participant_models by the finished staged list, in
// one transaction: rows, ids and times exactly as staged. On failure the
// table stays as it was.
Result<void> ReplaceAllParticipants(Model& m, StagedParticipants& staged);

// Stores what was pulled from the host, all or nothing: the shared settings
// (every one but the event settings and "Default Contest") replaced by the
// host's, and the host's files added, each setting and file a new row with
// the current times. Pulled settings that would be protected ones are left
// out, and so is a file whose name this station already has (or that came
// twice). Gives how many files were added.
Result<size_t> StorePulledSettingsAndFiles(Model& m, std::vector<Setting> settings,
                                           std::vector<FileResources> files);

}  // namespace tf
