// Participants fetched from the online platform: the whole list goes into the
// event file in one transaction, and the runners whose kit this station
// already handed out (a pick-up record with their bib) come in marked as
// printed.
#pragma once

#include <vector>

#include "model/model_fwd.h"
#include "model/records.h"
#include "util/error.h"

namespace tf {

// Inserts every participant, in list order, or none: a failure (a bib that is
// already there, or twice in the list) rolls everything back and is returned.
Result<void> InsertParticipantsMarkingPickUps(Model& m,
                                              std::vector<ParticipantModel>& participants);

}  // namespace tf
