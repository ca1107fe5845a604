// Creating an event: its event file is opened (made when missing) and gets
// two settings rows, the event's own and the "Default Contest".
#pragma once

#include <string>

#include "model/model_fwd.h"
#include "util/error.h"

namespace tf::desk {

struct NewEvent {
  std::string Name;
  std::string DbFilePath;
  std::string Category;
  std::string Description;
  std::string Value;
};

// Opens the file and adds the two rows. A file that exists already is
// refused (code kEventFileExists) and left as it is. The first failure is
// returned.
// (Not "CreateEvent": windows.h makes that name a macro.)
Result<void> CreateNewEvent(Model& m, const NewEvent& event);

}  // namespace tf::desk
