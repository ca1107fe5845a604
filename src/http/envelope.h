// The answer envelope: one JSON object whose keys are written in ascending
// byte order ("Err" before "Result"), values given as JSON text so that large
// payloads are written once, straight into the answer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tf::http {

class Envelope {
 public:
  // {"Result": true}
  static Envelope ok();
  // {"Err": message, "Result": false}
  static Envelope failure(std::string_view message);
  // {"error": message}: the answer of failures outside the usual envelope.
  static Envelope error(std::string_view message);

  Envelope& set(std::string key, bool value);
  Envelope& set(std::string key, std::string_view text);
  Envelope& set(std::string key, const char* text) {
    return set(std::move(key), std::string_view(text));
  }
  Envelope& setInt(std::string key, int64_t value);
  // A value already written as JSON text (a list, an object, null).
  Envelope& setJson(std::string key, std::string json);

  std::string json() const;

 private:
  std::map<std::string, std::string> fields_;
};

}  // namespace tf::http
