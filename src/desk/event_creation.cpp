/*
 * Opens the event's file in the model, then stores the event's own settings row and a fixed
 * default contest row.
 */
#include "desk/event_creation.h"

#include "model/settings.h"
#include "util/console.h"

namespace tf::desk {

namespace {

constexpr const char* kDefaultContestValue =
    R"({"Code":"1","Name":"Default Contest","Length":"","Start":"","Speed":"2:30","IsDefaultValue":"true"})";

}  // namespace

Result<void> CreateNewEvent(Model& m, const NewEvent& event) {
  console::line("eventName: " + event.Name + " dbFilePath: " + event.DbFilePath);
  auto opened = m.InitDB(event.DbFilePath);
  console::line("db: " + m.DB->describe());
  if (!opened) return opened;
  Setting own;
  own.Name = event.Name;
  own.Category = event.Category;
  own.Description = event.Description;
  own.Value = event.Value;
  Setting contest;
  contest.Name = "Default Contest";
  contest.Category = "Contest";
  contest.Value = kDefaultContestValue;
  // The event's own row goes in first; if storing it fails, TF_TRY returns at once and the contest
  // row is not tried.
  for (Setting* setting : {&own, &contest}) TF_TRY(CreateSetting(m, *setting));
  return {};
}

}  // namespace tf::desk
