// The station configuration: values of this PC's installation that are no
// setting of an event file. Read from "tessaform.conf" in the station folder
// (lines "key = value", "#" starts a comment); each value can be overridden by
// the environment variable TESSAFORM_ followed by the key in upper case
// (TESSAFORM_HOST_API_PORT). Every value has a working default.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "util/error.h"
#include "util/time.h"

namespace tf {

// The configuration file's name in the station folder.
inline constexpr const char* kStationConfigFile = "tessaform.conf";

struct StationConfig {
  // Host name the browser opens; the hosts file maps it to 127.0.0.1.
  std::string frontendHost = "localhost";
  // Shown centred in the banner.
  std::string vendorUrl = "www.zorvik.example";
  // Base address of the platform's runner-info, statement-signs, send-bibs
  // and clockscore endpoints.
  std::string rovalyBaseUrl = "https://api.rovaly.example";
  // Base address of the platform's sent-bibs notification.
  std::string rovalyNotifyUrl = "https://notify.rovaly.example";
  // An extra CA certificate file trusted for the platform (PEM); empty: the
  // system's certificates only.
  std::string rovalyCaFile;
  // This station's name, carried by its pick-ups so that a desk can say
  // where a runner's kit went out; default: the PC's name.
  std::string stationName = defaultStationName();
  // How often an extension station sends the pick-ups its host lacks and
  // fetches the host's list of the event's pick-ups, and how soon it tries
  // again while the host lacks some.
  std::chrono::milliseconds mergeInterval{60000};
  std::chrono::milliseconds hostRetry{5000};
  // The first wait before a platform notification that failed is sent
  // again; it doubles with each failure up to notifyRetryMax.
  std::chrono::milliseconds notifyRetry{5000};
  std::chrono::milliseconds notifyRetryMax{300000};
  // The ticket printer program, run with the ticket image as its argument.
  std::string printerProgram = defaultPrinterProgram();
  // API port of the host station that extension stations call before they
  // are paired (paired ones call the TLS port the pairing code names).
  int hostApiPort = 8809;
  // The port where this station answers paired stations: TLS with the
  // event's key, every interface.
  int stationTlsPort = 8810;
  // The port this station's own API listens on: not read from the file,
  // set at start from the command line.
  int apiPort = 8809;
  // The hosts file that maps the front-end host name; empty: the system's.
  std::string hostsFile;
  // Time limits of outbound calls (platform, host station) and the printer.
  std::chrono::milliseconds connectTimeout{3000};
  std::chrono::milliseconds requestTimeout{15000};
  std::chrono::milliseconds printerTimeout{60000};
  // The longest a whole call to the platform or the host station may take,
  // connecting and reading the answer included: the request lock is never
  // held longer than this for one call.
  std::chrono::milliseconds callTimeout{30000};
  // The longest a client may take to send a whole request to this station,
  // from its first byte to the end of its body.
  std::chrono::milliseconds requestReadTimeout{30000};
  // At start, the event file open when the station last stopped is opened
  // again (see desk/last_event.h). Off: no event file is open at start.
  bool reopenLastEvent = true;
  // Every route of the API answers clients on other hosts, not only the
  // routes that other stations call. Off: only this PC may use the rest.
  bool openApiToLan = false;
  // When set, the polling task writes how long its ticks hold the request
  // lock to this file about once a second (for benchmarks); empty: off.
  std::string tickStatsFile;
  // Copies of the open event file: the folder, how often while it changes,
  // and how many of each event file are kept.
  std::string backupFolder = "backups";
  std::chrono::milliseconds backupInterval{180000};
  int backupKeep = 10;
  // When set, the station's clock stands at this time: every record, pick-up,
  // notification and backup copy is stamped with it (for tests that check
  // the times written). Unset: the PC's clock.
  std::optional<Time> fixedTime;

  static std::string defaultPrinterProgram();
  static std::string defaultStationName();
};

using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Reads the file (a missing file leaves the defaults) and applies the
// environment overrides. An unknown key or a value that is no number where a
// number belongs fails with a message naming the line or variable.
Result<StationConfig> loadStationConfig(const std::string& path, const EnvLookup& env);

// The environment of this process.
std::optional<std::string> processEnv(const std::string& name);

}  // namespace tf
