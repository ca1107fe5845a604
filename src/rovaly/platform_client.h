// The client of the Rovaly platform: the five endpoints the station calls,
// under the two base addresses of the station configuration, over HTTPS with
// certificate checks (and the configuration's extra CA file), within its
// time limits. One client serves the station for as long as it runs, so the
// trusted certificates are loaded once, not for every call. Values go into paths and queries
// percent-encoded, letters, digits and hyphens unchanged, so no value can change the path it is put
// in. The client only sends and receives; answers are read by answers.h.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "http/outbound.h"

namespace tf::rovaly {

using CallResult = std::expected<http::OutboundAnswer, http::OutboundFailure>;

// The values of one sent-bibs notification, sent in this (sorted) order.
struct SentBib {
  std::string bib;
  std::string gender;
  std::string id_card;
  std::string item;
  std::string name;
  std::string race_id;
  std::string sent_at;  // local time, YYYY-MM-DD hh:mm:ss
  std::string slug;
  std::string token;  // lower-case hexadecimal MD5 of slug and bib
};

// The calls the pick-up desk makes, so that its workflow can be tried
// against stand-ins of the platform.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual CallResult statementSigns(std::string_view timingId, std::string_view slug,
                                    std::string_view idCard) const = 0;
  virtual CallResult sendBibsQuery(std::string_view timingId, std::string_view idCard) const = 0;
  virtual std::string sentBibsUrl(const SentBib& sent) const = 0;
  virtual CallResult sentBibs(const SentBib& sent) const = 0;
};

class PlatformClient : public Platform {
 public:
  // `baseUrl` serves runner-info, statement-signs, send-bibs and
  // clockscore; `notifyUrl` serves sent-bibs.
  PlatformClient(std::string baseUrl, std::string notifyUrl, http::OutboundOptions options);
  PlatformClient(const PlatformClient&) = delete;
  PlatformClient& operator=(const PlatformClient&) = delete;

  // GET /api/bibs/runner-info/{timingId}/{slug}: the race's runner list.
  std::string runnerInfoUrl(std::string_view timingId, std::string_view slug) const;
  CallResult runnerInfo(std::string_view timingId, std::string_view slug) const;

  // GET /api/bibs/statement-signs/{timingId}/{slug} with the JSON body
  // {"id_cards": [idCard], "race_id": timingId, "slug": slug} (the platform
  // serves its endpoints to GET only).
  CallResult statementSigns(std::string_view timingId, std::string_view slug,
                            std::string_view idCard) const override;

  // GET /api/send-bibs?marathon_id=...&mode=query&&idcard=...: whether one
  // runner signed the waiver.
  CallResult sendBibsQuery(std::string_view timingId, std::string_view idCard) const override;

  // GET {notifyUrl}/api/sent-bibs?bib=...&...&token=...: the bib was handed
  // out. A failure's message has the token masked (see maskToken).
  std::string sentBibsUrl(const SentBib& sent) const override;
  CallResult sentBibs(const SentBib& sent) const override;

  // GET /api/clockscore/{timingId}?epc=...: a runner's score by chip code.
  CallResult clockScore(std::string_view timingId, std::string_view epc) const;

 private:
  // `large`: the answer may be long (the runner list); else a small answer
  // within one overall limit.
  CallResult send(const http::OutboundClient& to, const http::OutboundRequest& request,
                  bool large) const;

  http::OutboundClient base_;
  http::OutboundClient notify_;
};

// The text with the value of every "token=" replaced by "***": addresses
// of sent-bibs are written to the console only this way.
std::string maskToken(std::string text);

}  // namespace tf::rovaly
