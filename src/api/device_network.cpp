#include "api/device_network.h"

#include "api/device_common.h"
#include "model/model.h"

namespace tf::api {

void Device_udp_init(http::Context& ctx) {
  replyOutcome(ctx,
               M.Devices->InitUdp(ctx.query("PcLocalPort", "2222"), ctx.query("DevicePort", "3333"),
                                  readDescription(ctx), ctx.query("Connected")));
}

void Device_udp_close(http::Context& ctx) {
  replyOutcome(ctx, M.Devices->CloseUdp(ctx.query("PcLocalPort", "2222")));
}

void Device_udp_delete(http::Context& ctx) {
  replyOutcome(ctx, M.Devices->DeleteUdp(ctx.query("PcLocalPort", "2222")));
}

void Device_udp_update(http::Context& ctx) {
  replyOutcome(ctx, M.Devices->UpdateUdp(ctx.query("PcLocalPort"), readDescription(ctx)));
}

void Device_udp_list(http::Context& ctx) {
  replyDeviceList(ctx, M.Devices->ListUdp());
}

void Device_tcpClient_init(http::Context& ctx) {
  const std::string deviceIp = ctx.query("DeviceIp", "2222");
  const std::string devicePort = ctx.query("DevicePort", "3333");
  M.Devices->DropTcpClient(deviceIp);
  // A device that does not answer keeps the connect waiting (the system's
  // own connect time-out): without the request lock.
  std::unique_ptr<device::TcpClientDevice> device;
  ctx.outsideRequestLock([&] { device = device::Manager::ConnectTcpClient(deviceIp, devicePort); });
  replyOutcome(ctx, M.Devices->AddTcpClient(std::move(device), readDescription(ctx),
                                            ctx.query("Connected")));
}

void Device_tcpClient_close(http::Context& ctx) {
  replyOutcome(ctx, M.Devices->CloseTcpClient(ctx.query("DeviceIp", "2222")));
}

void Device_tcpClient_delete(http::Context& ctx) {
  replyOutcome(ctx, M.Devices->DeleteTcpClient(ctx.query("DeviceIp", "2222")));
}

void Device_tcpClient_update(http::Context& ctx) {
  replyOutcome(ctx, M.Devices->UpdateTcpClient(ctx.query("DeviceIp"), readDescription(ctx)));
}

void Device_tcpClient_list(http::Context& ctx) {
  replyDeviceList(ctx, M.Devices->ListTcpClient());
}

}  // namespace tf::api
