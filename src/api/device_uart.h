// The serial-device routes: open, close, rename, list, delete, and the list
// of the PC's serial ports.
#pragma once

#include "http/context.h"

namespace tf::api {

void Device_uart_open(http::Context& ctx);
void Device_uart_close(http::Context& ctx);
void Device_uart_update(http::Context& ctx);
void Device_uart_listUartPorts(http::Context& ctx);
void Device_uart_listUartDevices(http::Context& ctx);
void Device_uart_delete(http::Context& ctx);

}  // namespace tf::api
