// The event that a unit test of the desk's workflows works in: the event's
// settings row, as the desk reads it, and one runner (bib "A001", ID code
// "X1"), written into the model's open event file at the test clock's time.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "../model/fixed_clock.h"
#include "model/model.h"
#include "model/record_sql.h"

namespace tf::test {

// The host station at `hostIp` ("127.0.0.1": this station is the host);
// with `waiver`, a runner's waiver is checked on the platform before the
// pick-up; with `notify`, the platform is told of each one.
inline void addDeskEvent(Model& m, const std::string& hostIp, bool waiver, bool notify) {
  Setting event;
  event.Name = "Marathon";
  event.Category = "Event";
  event.Value = nlohmann::json{{"IP", hostIp},      {"Signed", waiver}, {"Sendbib", notify},
                               {"TeamSend", false}, {"TimingID", "77"}, {"TimingSlug", "run"}}
                    .dump();
  ASSERT_TRUE(insertRecord(*m.DB, event, kTestNow));
  ParticipantModel runner;
  runner.Bib = "A001";
  runner.IdCode = "X1";
  ASSERT_TRUE(insertRecord(*m.DB, runner, kTestNow));
}

}  // namespace tf::test
