/*
 * Builds one JSON object as text. The setters store each value already encoded as JSON, and json()
 * only joins them in the map's key order, so the order of the calls does not matter and setting a
 * key twice keeps the later value.
 */
#include "http/envelope.h"

#include "util/json_text.h"

namespace tf::http {

Envelope Envelope::ok() {
  return Envelope().set("Result", true);
}

Envelope Envelope::failure(std::string_view message) {
  return Envelope().set("Err", message).set("Result", false);
}

Envelope Envelope::error(std::string_view message) {
  return Envelope().set("error", message);
}

Envelope& Envelope::set(std::string key, bool value) {
  fields_[std::move(key)] = value ? "true" : "false";
  return *this;
}

Envelope& Envelope::set(std::string key, std::string_view text) {
  fields_[std::move(key)] = jsonString(text);
  return *this;
}

Envelope& Envelope::setInt(std::string key, int64_t value) {
  std::string text;
  appendJsonInt(text, value);
  fields_[std::move(key)] = std::move(text);
  return *this;
}

Envelope& Envelope::setJson(std::string key, std::string json) {
  // Goes into the answer unchecked, so text that is not valid JSON would break the whole object.
  fields_[std::move(key)] = std::move(json);
  return *this;
}

std::string Envelope::json() const {
  size_t size = 2;
  // Two quotes, a colon and a comma make the 4. For {"Result":true} this gives 2 + 6 + 4 + 4 = 16,
  // one more than its 15 characters.
  for (const auto& [key, value] : fields_) size += key.size() + value.size() + 4;
  std::string out;
  out.reserve(size);
  out.push_back('{');
  bool first = true;
  for (const auto& [key, value] : fields_) {
    if (!first) out.push_back(',');
    first = false;
    appendJsonString(out, key);
    out.push_back(':');
    out.append(value);
  }
  out.push_back('}');
  return out;
}

}  // namespace tf::http
