// The routes of the timing devices' connections, UDP (keyed by the local
// port) and TCP client (keyed by the device's address): init, close,
// delete, rename and list.
#pragma once

#include "http/context.h"

namespace tf::api {

void Device_udp_init(http::Context& ctx);
void Device_udp_close(http::Context& ctx);
void Device_udp_delete(http::Context& ctx);
void Device_udp_update(http::Context& ctx);
void Device_udp_list(http::Context& ctx);

void Device_tcpClient_init(http::Context& ctx);
void Device_tcpClient_close(http::Context& ctx);
void Device_tcpClient_delete(http::Context& ctx);
void Device_tcpClient_update(http::Context& ctx);
void Device_tcpClient_list(http::Context& ctx);

}  // namespace tf::api
