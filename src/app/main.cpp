#include <string>
#include <vector>

#include "app/startup.h"
#include "http/outbound.h"
#include "model/shanghai_time.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  tf::http::startTlsWithoutConfiguration();
  tf::platform::useUtf8Console();
  if (auto folder = tf::platform::bundledZoneDatabaseFolder(); !folder.empty())
    tf::useZoneDatabaseFolder(folder);
  std::vector<std::string> args(argv + 1, argv + argc);
  return tf::runStation(args);
}
