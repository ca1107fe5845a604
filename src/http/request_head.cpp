#include "http/request_head.h"

#include <algorithm>

#include "util/strings.h"

namespace tf::http {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void HeadScanner::reset() {
  scanned_ = 0;
  lines_ = 0;
  hasLength_ = false;
  length_.clear();
  chunked_ = false;
  framing_ = BodyFraming::kNone;
  refusal_ = {};
}

std::string HeadScanner::subject() const {
  return of_ == HeadOf::kRequest ? "request" : "answer";
}

std::string HeadScanner::malformed() const {
  return "bad " + subject() + ": ";
}

HeadScanner::State HeadScanner::refuse(int status, std::string message) {
  refusal_ = {status, std::move(message)};
  return State::kRefused;
}

HeadScanner::State HeadScanner::scan(std::string_view head) {
  for (;;) {
    const std::string_view rest = head.substr(scanned_);
    const bool requestLine = lines_ == 0;
    const size_t lineLimit = requestLine ? limits_.requestLine : limits_.headerLine;
    const size_t end = rest.find('\n');
    const size_t lineSize = end == std::string_view::npos ? rest.size() : end + 1;
    if (lineSize > lineLimit) {
      if (requestLine)
        return refuse(414, std::string(of_ == HeadOf::kRequest ? "request" : "status") +
                               " line too long: at most " + std::to_string(lineLimit) + " bytes");
      return refuse(431, subject() + " header line too long: at most " + std::to_string(lineLimit) +
                             " bytes");
    }
    if (scanned_ + lineSize > limits_.headBytes)
      return refuse(431, subject() + " head too large: at most " +
                             std::to_string(limits_.headBytes) + " bytes");
    if (end == std::string_view::npos) return State::kIncomplete;
    if (end == 0 || rest[end - 1] != '\r')
      return refuse(400,
                    malformed() + "a line of the " + subject() + " head does not end with CR LF");

    const std::string_view line = rest.substr(0, end - 1);
    scanned_ += lineSize;
    ++lines_;
    if (requestLine) continue;  // its form is the parser's to check
    if (line.empty()) break;
    if (lines_ - 1 > limits_.headerCount)
      return refuse(431, "too many " + subject() + " header lines: at most " +
                             std::to_string(limits_.headerCount));
    if (!takeHeaderLine(line)) return State::kRefused;
  }
  if (chunked_ && hasLength_)
    return refuse(400, malformed() + "both Content-Length and Transfer-Encoding given");
  framing_ =
      chunked_ ? BodyFraming::kChunked : (hasLength_ ? BodyFraming::kLength : BodyFraming::kNone);
  return State::kComplete;
}

bool HeadScanner::takeHeaderLine(std::string_view line) {
  if (isBlank(line.front())) {
    refuse(400, malformed() + "folded header lines are not taken");
    return false;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return true;  // no field: the parser skips it
  const std::string_view name = line.substr(0, colon);
  if (name.empty() || isBlank(name.back())) {
    refuse(400, malformed() + "white space before a header field's colon");
    return false;
  }
  const std::string_view value = trimBlanks(line.substr(colon + 1));
  if (equalsIgnoreCaseAscii(name, "Transfer-Encoding")) {
    if (chunked_) {
      refuse(400, malformed() + "Transfer-Encoding given twice");
      return false;
    }
    if (!equalsIgnoreCaseAscii(value, "chunked")) {
      refuse(501, "transfer coding not supported: only chunked is taken");
      return false;
    }
    chunked_ = true;
  } else if (equalsIgnoreCaseAscii(name, "Content-Length")) {
    if (!allDigits(value) || (hasLength_ && value != length_)) {
      refuse(400, malformed() + "Content-Length is no single number");
      return false;
    }
    hasLength_ = true;
    length_ = value;
  }
  return true;
}

RequestLineParts requestLineParts(std::string_view head) {
  std::string_view line = head.substr(0, head.find_first_of("\r\n"));
  RequestLineParts parts;
  size_t space = line.find(' ');
  parts.method = line.substr(0, space);
  if (space == std::string_view::npos) return parts;
  line.remove_prefix(space + 1);
  parts.target = line.substr(0, line.find(' '));
  return parts;
}

}  // namespace tf::http
