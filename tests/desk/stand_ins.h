// Stand-ins for the pick-up desk's peers (ticket printer, platform, host
// station) and a gate that lets a watched request lock go, for the unit
// tests of the desk's workflows: each stand-in answers what the test sets
// and counts the calls made while the lock was held.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "desk/desk_peers.h"
#include "desk/lock_gate.h"
#include "rovaly/platform_client.h"

namespace tf::desk::standin {

using rovaly::CallResult;

inline CallResult answer(int status, std::string body) {
  return http::OutboundAnswer{status, std::move(body)};
}
inline CallResult unreachable() {
  return std::unexpected(
      http::OutboundFailure{http::OutboundFailureKind::kTransport, "GET https://p: refused"});
}

// The request lock as the stand-ins see it: whether a gate let it go, and
// how many peer calls were made while it was held.
struct LockWatch {
  bool letGo = false;
  int callsUnderLock = 0;
  void call() {
    if (!letGo) ++callsUnderLock;
  }
};

struct StandInPrinter : TicketPrinter {
  LockWatch* watch = nullptr;
  mutable std::vector<std::string> runs;
  Result<void> outcome;
  Result<void> print(std::string_view bib) const override {
    if (watch) watch->call();
    runs.emplace_back(bib);
    return outcome;
  }
};

struct StandInPlatform : rovaly::Platform {
  LockWatch* watch = nullptr;
  CallResult waiver = answer(200, R"({"runner":{"signed":"1"}})");
  CallResult notice = answer(200, R"({"msg":"ok"})");
  mutable int notices = 0;
  CallResult statementSigns(std::string_view, std::string_view, std::string_view) const override {
    if (watch) watch->call();
    return answer(200, R"({"statement_signs":[{}]})");
  }
  CallResult sendBibsQuery(std::string_view, std::string_view) const override {
    if (watch) watch->call();
    return waiver;
  }
  std::string sentBibsUrl(const rovaly::SentBib&) const override { return "https://p/sent-bibs"; }
  CallResult sentBibs(const rovaly::SentBib&) const override {
    if (watch) watch->call();
    ++notices;
    return notice;
  }
};

struct StandInHost : HostLink {
  LockWatch* watch = nullptr;
  bool up = true;
  HostClaim claimAnswer{HostClaim::kTaken, {}, {}};
  Result<http::OutboundAnswer> getAnswer = fail("not asked here");
  mutable int claims = 0;
  mutable int releases = 0;
  mutable std::vector<std::string> gets;
  bool reachable(const std::string&) const override {
    if (watch) watch->call();
    return up;
  }
  HostClaim claim(const std::string&, std::string_view, std::string_view,
                  const PickUpMarks&) const override {
    if (watch) watch->call();
    ++claims;
    return claimAnswer;
  }
  Result<void> release(const std::string&, std::string_view) const override {
    if (watch) watch->call();
    ++releases;
    return {};
  }
  Result<http::OutboundAnswer> get(const std::string&, const std::string& target,
                                   size_t) const override {
    if (watch) watch->call();
    gets.push_back(target);
    return getAnswer;
  }
  Result<http::OutboundAnswer> postAnswer = fail("not asked here");
  mutable std::vector<std::string> posts;  // "PATH BODY"
  Result<http::OutboundAnswer> postJson(const std::string&, const std::string& path,
                                        const std::string& body, size_t) const override {
    if (watch) watch->call();
    posts.push_back(path + " " + body);
    return postAnswer;
  }
};

// Lets the watched lock go for each wait, and runs a function right after
// the wait numbered `skip` (0 the first), as another request would while the
// lock is let go.
struct MeddlingGate : LockGate {
  LockWatch* watch = nullptr;
  int skip = -1;
  std::function<void()> meddle;
  mutable int waits = 0;
  void outside(const std::function<void()>& wait) const override {
    if (watch) watch->letGo = true;
    wait();
    if (watch) watch->letGo = false;
    if (waits++ == skip && meddle) meddle();
  }
  void inside(const std::function<void()>& step) const override {
    if (watch) watch->letGo = false;
    step();
    if (watch) watch->letGo = true;
  }
};

}  // namespace tf::desk::standin
