#include "app/routes.h"

#include <filesystem>
#include <memory>

#include "api/chip_check.h"
#include "api/device_network.h"
#include "api/device_uart.h"
#include "api/distribute.h"
#include "api/echarts_data.h"
#include "api/event_file.h"
#include "api/export.h"
#include "api/file_resource.h"
#include "api/midware.h"
#include "api/pairing.h"
#include "api/participant.h"
#include "api/participant_rovaly.h"
#include "api/score_display.h"
#include "api/settings.h"
#include "api/test_route.h"
#include "api/timing_device.h"
#include "platform/process.h"
#include "rovaly/platform_client.h"

namespace tf {

StationFolder stationFolder(const StationConfig& station) {
  std::vector<std::filesystem::path> programFiles{station.printerProgram, kStationConfigFile};
  if (auto program = platform::executablePath()) programFiles.emplace_back(*program);
  return StationFolder(std::filesystem::current_path(), std::move(programFiles),
                       {std::filesystem::path("dist") / "assets"});
}

http::OutboundOptions platformCallOptions(const StationConfig& station) {
  http::OutboundOptions options;
  options.connectTimeout = station.connectTimeout;
  options.requestTimeout = station.requestTimeout;
  options.totalTimeout = station.callTimeout;
  options.caFile = station.rovalyCaFile;
  options.maxBodyBytes = 256u << 20;
  return options;
}

void httpRouter(http::Router& r, const StationConfig& station,
                std::shared_ptr<const rovaly::PlatformClient> platform,
                std::shared_ptr<desk::Desk> desk) {
  using namespace http;
  const std::vector<Check> database{api::Midware_checkDbConnected};
  auto folder = std::make_shared<const StationFolder>(stationFolder(station));

  r.add(kGet, "/api", api::HttpTest1);
  r.add(kGet, "/api/init_db", [folder](Context& c) { api::InitDb(c, *folder); });
  r.add(kGet, "/api/device/uart/open", api::Device_uart_open);
  r.add(kGet, "/api/device/uart/close", api::Device_uart_close);
  r.add(kGet, "/api/device/uart/update", api::Device_uart_update);
  r.add(kGet, "/api/device/uart/listUartPorts", api::Device_uart_listUartPorts);
  r.add(kGet, "/api/device/uart/listUartDevices", api::Device_uart_listUartDevices);
  r.add(kGet, "/api/device/uart/delete", api::Device_uart_delete);
  r.add(kGet, "/api/eventFile/create", [folder](Context& c) { api::EventFile_create(c, *folder); });
  r.add(kGet, "/api/eventFile/open", [folder](Context& c) { api::EventFile_open(c, *folder); });
  r.add(kGet, "/api/eventFile/close", api::EventFile_close);
  r.add(kGet, "/api/eventFile/name", database, api::EventFile_name);
  r.add(kGet, "/api/participant/downloadTemplate", api::Participant_downloadTemplate);
  r.add(kGet, "/api/participant/readFromFileTemp", database,
        [folder](Context& c) { api::Participant_readFromFileTemp(c, *folder); });
  r.add(kGet, "/api/participant/readFromFile", database,
        [folder](Context& c) { api::Participant_readFromFile(c, *folder); });
  r.add(kGet, "/api/participant/getAll", database, api::Participant_getAll);
  r.add(kGet, "/api/participant/exportParticipants", database, api::Participant_exportParticipants);
  r.add(kGet, "/api/participant/deleteAll", database, api::Participant_deleteAll);
  r.add(kGet, "/api/participant/count", database, api::Participant_count);
  r.add(kGet, "/api/participant/page", database, api::Participant_page);
  r.add(kGet, "/api/participant/host", database,
        [station, desk](Context& c) { api::Participant_host(c, station, desk->host()); });
  r.add(kGet, "/api/participant/rovaly",
        [platform](Context& c) { api::Participant_rovaly(c, *platform); });
  r.add(kGet, "/api/participant/crud", database,
        [station, desk](Context& ctx) { api::Participant_get(ctx, station, desk->host()); });
  r.add(kPost, "/api/participant/crud", database, api::Participant_post);
  r.add(kPut, "/api/participant/crud", database, api::Participant_put);
  r.add(kDelete, "/api/participant/crud", database, api::Participant_delete);
  r.add(kGet, "/api/chipCheck/getRecords", database, api::ChipCheck_getRecords);
  r.add(kGet, "/api/chipCheck/startRead", database, api::ChipCheck_startRead);
  r.add(kGet, "/api/chipCheck/stopRead", database, api::ChipCheck_stopRead);
  r.add(kGet, "/api/chipCheck/writeEpc", database, api::ChipCode_write);
  r.add(kGet, "/api/exportFile/participants", database, api::Export_participants);
  r.add(kGet, "/api/exportFile/participantsChip", database, api::Export_participantsChip);
  r.add(kGet, "/api/exportFile/distributeRecords", database, api::Export_distributeRecords);
  r.add(kGet, "/api/eventFile/files", api::EventFile_files);
  r.add(kGet, "/api/eventFile/version", api::EventFile_version);
  r.add(kGet, "/api/eventFile/current", api::EventFile_current);
  r.add(kAny, "/api/settings/crud", database, api::Settings_crud);
  r.add(kGet, "/api/settings/all", database, api::Settings_all);
  r.add(kAny, "/api/fileResource/crud", database,
        [folder](Context& c) { api::FileResource_crud(c, *folder); });
  r.addUpload(
      "/api/fileResource/upload", {},
      [folder](Context& c) { api::FileResource_upload(c, *folder); }, folder->root());
  r.add(kPost, "/api/fileResource/uploadBase64",
        [folder](Context& c) { api::FileResource_uploadBase(c, *folder); });
  r.add(kGet, "/api/fileResource/all", api::FileResource_all);
  r.add(kGet, "/api/fileResource/downloadZdb",
        [folder](Context& c) { api::FileResource_downloadZdb(c, *folder); });
  r.add(kGet, "/api/device/udp/init", api::Device_udp_init);
  r.add(kGet, "/api/device/udp/close", api::Device_udp_close);
  r.add(kGet, "/api/device/udp/delete", api::Device_udp_delete);
  r.add(kGet, "/api/device/udp/update", api::Device_udp_update);
  r.add(kGet, "/api/device/udp/list", api::Device_udp_list);
  r.add(kGet, "/api/device/tcpClient/init", api::Device_tcpClient_init);
  r.add(kGet, "/api/device/tcpClient/close", api::Device_tcpClient_close);
  r.add(kGet, "/api/device/tcpClient/delete", api::Device_tcpClient_delete);
  r.add(kGet, "/api/device/tcpClient/update", api::Device_tcpClient_update);
  r.add(kGet, "/api/device/tcpClient/list", api::Device_tcpClient_list);
  // The statistics answer the database check's refusal while no event file
  // is open, as their figures need one.
  r.add(kGet, "/api/echartsData/getRecords", database, api::EchartsData_chipCheckAndParticipants);
  r.add(kGet, "/api/echartsData/claimStatistics", database, api::EchartsData_claimStatistics);
  r.add(kPost, "/api/device/socket/send", api::Socket_send);
  r.add(kGet, "/api/device/socket/getRecords", database, api::SocketCmd_getRecords);
  r.add(kGet, "/api/chipData/getAll", database, api::ChipData_getAll);
  // The desk answers a missing event file itself, with its outcome code.
  r.add(kGet, "/api/distribute/print",
        [desk](Context& c) { api::Distribute_print(c, desk->peers()); });
  r.add(kGet, "/api/distribute/deskStatus", database,
        [station, desk](Context& c) { api::Distribute_deskStatus(c, station, desk->services()); });
  r.add(kGet, "/api/distribute/doubles", database, api::DistributeRecords_doubles);
  r.add(kGet, "/api/distribute/latest", database,
        [station](Context& c) { api::DistributeRecords_latest(c, station); });
  r.add(kGet, "/api/distribute/claim", database, api::DistributeRecords_claim);
  r.add(kGet, "/api/distribute/release", database, api::DistributeRecords_release);
  r.add(kGet, "/api/distribute/claims", database, api::DistributeRecords_claims);
  r.add(kGet, "/api/distribute/getAll", database, api::DistributeRecords_getAll);
  r.add(kGet, "/api/distribute/extension", database, api::DistributeRecords_extension);
  r.add(kGet, "/api/distribute/extensionQuery", database, api::DistributeRecords_extensionQuery);
  r.add(kGet, "/api/distribute/extensionSetting", database, [station, desk](Context& c) {
    api::DistributeRecords_extensionSetting(c, station, desk->host());
  });
  r.add(kGet, "/api/distribute/queryAndMerge", database, [station, desk](Context& c) {
    api::DistributeRecords_queryAndMerge(c, station, desk->host());
  });
  r.add(kPost, "/api/distribute/merge", database, api::DistributeRecords_merge);
  r.add(kGet, "/api/distribute/lastTicket", api::Distribute_lastTicket);
  r.add(kGet, "/api/scoreDisplay/queryScore",
        [platform](Context& c) { api::ScoreDisplay_queryScore(c, *platform); });
  // The pairing of the event's stations: this PC only, whatever opens the
  // API to the network.
  const std::vector<Check> thisPc{api::Midware_thisPcOnly, api::Midware_checkDbConnected};
  r.add(kGet, "/api/pairing", thisPc, [station](Context& c) { api::Pairing_get(c, station); });
  r.add(kPost, "/api/pairing/renew", thisPc,
        [station](Context& c) { api::Pairing_renew(c, station); });
  r.add(kPost, "/api/pairing/take", thisPc,
        [station](Context& c) { api::Pairing_take(c, station); });
  r.add(kPost, "/api/pairing/require", thisPc,
        [station](Context& c) { api::Pairing_require(c, station); });

  // What other stations of the event call on this one; every other route
  // answers only this PC (unless the station configuration opens the API).
  r.allowFromLan(kGet, "/api");
  r.allowFromLan(kGet, "/api/distribute/extension");
  r.allowFromLan(kGet, "/api/distribute/claim");
  r.allowFromLan(kGet, "/api/distribute/release");
  r.allowFromLan(kGet, "/api/distribute/claims");
  r.allowFromLan(kGet, "/api/distribute/extensionQuery");
  r.allowFromLan(kPost, "/api/distribute/merge");
  r.allowFromLan(kGet, "/api/settings/all");
  r.allowFromLan(kGet, "/api/fileResource/all");
  r.allowFromLan(kGet, "/api/participant/getAll");

  // Routes that take files or all the pick-up records of a station.
  r.setBodyLimit("/api/distribute/merge", kLargeBodyLimit);
  r.setBodyLimit("/api/fileResource/upload", kLargeBodyLimit);
  r.setBodyLimit("/api/fileResource/uploadBase64", kLargeBodyLimit);
}

}  // namespace tf
