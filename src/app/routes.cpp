#include "app/routes.h"

#include "api/event_file.h"
#include "api/midware.h"
#include "api/participant.h"
#include "api/settings.h"
#include "api/test_route.h"

namespace tf {

void httpRouter(http::Router& r, const StationConfig& station) {
  using namespace http;
  const std::vector<Check> database{api::Midware_checkDbConnected};

  r.add(kGet, "/api", api::HttpTest1);
  r.add(kGet, "/api/init_db", api::InitDb);
  r.add(kGet, "/api/eventFile/create", api::EventFile_create);
  r.add(kGet, "/api/eventFile/open", api::EventFile_open);
  r.add(kGet, "/api/eventFile/close", api::EventFile_close);
  r.add(kGet, "/api/eventFile/name", database, api::EventFile_name);
  r.add(kGet, "/api/participant/getAll", database, api::Participant_getAll);
  r.add(kGet, "/api/participant/exportParticipants", database, api::Participant_exportParticipants);
  r.add(kGet, "/api/participant/deleteAll", database, api::Participant_deleteAll);
  r.add(kGet, "/api/participant/count", database, api::Participant_count);
  r.add(kGet, "/api/participant/crud", database,
        [station](Context& ctx) { api::Participant_get(ctx, station); });
  r.add(kPost, "/api/participant/crud", database, api::Participant_post);
  r.add(kPut, "/api/participant/crud", database, api::Participant_put);
  r.add(kDelete, "/api/participant/crud", database, api::Participant_delete);
  r.add(kGet, "/api/eventFile/files", api::EventFile_files);
  r.add(kGet, "/api/eventFile/version", api::EventFile_version);
  r.add(kAny, "/api/settings/crud", database, api::Settings_crud);
  r.add(kGet, "/api/settings/all", database, api::Settings_all);
}

}  // namespace tf
