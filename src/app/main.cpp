#include <iostream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "http/outbound.h"
#include "model/shanghai_time.h"
#include "platform/process.h"
#include "platform/station_process.h"

int main(int argc, char** argv) {
  tf::http::startTlsWithoutConfiguration();
  tf::platform::prepareConsole();
  int status = 1;
  if (auto entered = tf::platform::enterProgramFolder(); !entered) {
    std::cerr << entered.error().message << std::endl;
  } else {
    if (auto folder = tf::platform::bundledZoneDatabaseFolder(); !folder.empty())
      tf::useZoneDatabaseFolder(folder);
    std::vector<std::string> args(argv + 1, argv + argc);
    status = tf::runStation(args);
  }
  // A failed start says why; a window opened for it stays until read.
  if (status != 0) tf::platform::waitForKeyIfOwnConsole();
  return status;
}
