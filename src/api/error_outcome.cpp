#include "api/error_outcome.h"

#include <optional>
#include <string_view>

namespace tf::api {

namespace {

// The front-end's name of a kind of failure, for the kinds it tells apart.
std::optional<std::string_view> outcomeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::kNoBibColumn:
      return "noBibColumn";
    case ErrorCode::kBibTwice:
      return "bibTwice";
    case ErrorCode::kBibStored:
      return "bibStored";
    case ErrorCode::kEventFileExists:
      return "eventFileExists";
    case ErrorCode::kNotPaired:
      return "notPaired";
    case ErrorCode::kOther:
    case ErrorCode::kAlreadyClosed:
      break;
  }
  return std::nullopt;
}

}  // namespace

void setOutcome(http::Envelope& answer, ErrorCode code) {
  if (auto name = outcomeName(code)) answer.set("Outcome", *name);
}

}  // namespace tf::api
