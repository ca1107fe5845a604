#include "api/device_uart.h"

#include "api/device_common.h"
#include "model/model.h"
#include "util/json_text.h"

namespace tf::api {

void Device_uart_open(http::Context& ctx) {
  replyOutcome(ctx, M.Devices->OpenUart(ctx.query("Port", "COM1"), ctx.query("Baud", "115200"),
                                        readDescription(ctx)));
}

void Device_uart_close(http::Context& ctx) {
  replyOutcome(ctx, M.Devices->CloseUart(ctx.query("Port")));
}

void Device_uart_update(http::Context& ctx) {
  replyOutcome(ctx, M.Devices->UpdateUart(ctx.query("Port"), readDescription(ctx)));
}

void Device_uart_listUartPorts(http::Context& ctx) {
  auto ports = device::ListUartPorts();
  if (!ports) {
    // "Result" stays a list even on failure, empty and with "Err" beside it, so a page can go
    // through it without checking its type first.
    ctx.reply(200, http::Envelope().setJson("Result", "[]").set("Err", ports.error().message));
    return;
  }
  ctx.reply(200, http::Envelope().setJson("Result", jsonStringList(*ports)));
}

void Device_uart_listUartDevices(http::Context& ctx) {
  replyDeviceList(ctx, M.Devices->ListUart());
}

void Device_uart_delete(http::Context& ctx) {
  replyOutcome(ctx, M.Devices->DeleteUart(ctx.query("Port")));
}

}  // namespace tf::api
