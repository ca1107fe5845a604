#include "api/error_outcome.h"

namespace tf::api {

void setOutcome(http::Envelope& answer, ErrorCode code) {
  switch (code) {
    case ErrorCode::kNoBibColumn:
      answer.set("Outcome", "noBibColumn");
      return;
    case ErrorCode::kBibTwice:
      answer.set("Outcome", "bibTwice");
      return;
    case ErrorCode::kBibStored:
      answer.set("Outcome", "bibStored");
      return;
    case ErrorCode::kEventFileExists:
      answer.set("Outcome", "eventFileExists");
      return;
    case ErrorCode::kNotPaired:
      answer.set("Outcome", "notPaired");
      return;
    case ErrorCode::kOther:
    case ErrorCode::kAlreadyClosed:
      return;
  }
}

}  // namespace tf::api
