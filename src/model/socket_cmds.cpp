#include "model/socket_cmds.h"

#include "device/manager.h"
#include "model/model.h"
#include "model/record_rows_json.h"
#include "model/record_sql.h"
#include "util/strings.h"

namespace tf {

Result<void> SocketSend(Model& m, const std::string& deviceType, const std::string& deviceId,
                        const std::string& message) {
  std::string kind = toLowerAscii(deviceType);
  if (kind == "udp") {
    auto it = m.Devices->UdpDevices.find(deviceId);
    if (it == m.Devices->UdpDevices.end()) return fail("no such udp device " + deviceId);
    it->second->QueueTx(message);
    return {};
  }
  if (kind == "tcp client") {
    auto it = m.Devices->TcpClientDevices.find(deviceId);
    if (it == m.Devices->TcpClientDevices.end())
      return fail("no such tcp client device " + deviceId);
    it->second->QueueTx(message);
    return {};
  }
  return fail("wrong device type " + deviceType);
}

namespace {
template <class Out>
Result<void> selectSocketCmds(Model& m, const std::string& cmd, int64_t limit, Out&& out) {
  auto db = TF_TRY(m.database());
  const db::Value byCmd[] = {std::string_view(cmd)};
  // An empty command drops the condition altogether instead of looking for rows whose cmd is
  // empty.
  if (cmd.empty()) return selectLiveInto(out, *db, {}, {}, {true, limit});
  return selectLiveInto(out, *db, "cmd = ?", byCmd, {true, limit});
}
}  // namespace

Result<void> SocketCmdRecord(Model& m, const std::string& cmd, int64_t limit) {
  return selectSocketCmds(m, cmd, limit, m.SocketGetCmds);
}

Result<void> SocketCmdRecord(Model& m, const std::string& cmd, int64_t limit, TextChunks& out) {
  return selectSocketCmds(m, cmd, limit, JsonListOut<SocketGetCmd>{out});
}

}  // namespace tf
