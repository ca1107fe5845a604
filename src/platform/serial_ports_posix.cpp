// The serial ports of the PC, through libserialport's port enumeration.
#include <libserialport.h>

#include "platform/serial_ports.h"

namespace tf::platform {

Result<std::vector<std::string>> listSerialPorts() {
  sp_port** ports = nullptr;
  if (sp_list_ports(&ports) != SP_OK) {
    char* message = sp_last_error_message();
    std::string text = message ? message : "cannot list serial ports";
    sp_free_error_message(message);
    return tf::fail(text);
  }
  std::vector<std::string> names;
  for (sp_port** p = ports; *p; ++p) names.emplace_back(sp_get_port_name(*p));
  sp_free_port_list(ports);
  return names;
}

}  // namespace tf::platform
