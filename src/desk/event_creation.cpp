#include "desk/event_creation.h"

#include <filesystem>

#include "model/model.h"
#include "model/settings.h"
#include "util/console.h"
#include "util/utf8_path.h"

namespace tf::desk {

namespace {

constexpr const char* kDefaultContestValue =
    R"({"Code":"1","Name":"Default Contest","Length":"","Start":"","Speed":"2:30","IsDefaultValue":"true"})";

}  // namespace

Result<void> CreateNewEvent(Model& m, const NewEvent& event) {
  console::line("eventName: " + event.Name + " dbFilePath: " + event.DbFilePath);
  std::error_code ec;
  if (std::filesystem::exists(pathOf(event.DbFilePath), ec))
    return fail("the event file " + event.DbFilePath +
                    " exists already: open it, or create the event under another name",
                ErrorCode::kEventFileExists);
  auto opened = m.InitDB(event.DbFilePath);
  if (!opened) return opened;
  console::line("db: " + m.describeDatabase());
  Setting own;
  own.Name = event.Name;
  own.Category = event.Category;
  own.Description = event.Description;
  own.Value = event.Value;
  Setting contest;
  contest.Name = "Default Contest";
  contest.Category = "Contest";
  contest.Value = kDefaultContestValue;
  for (Setting* setting : {&own, &contest}) TF_TRY(CreateSetting(m, *setting));
  return {};
}

}  // namespace tf::desk
