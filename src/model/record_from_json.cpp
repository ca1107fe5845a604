#include "model/record_from_json.h"

#include "util/strings.h"

namespace tf {

Result<nlohmann::json> parseJsonBody(std::string_view body) {
  if (trim(body).empty()) return fail("EOF");
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

namespace detail {

std::string jsonTypeName(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::boolean:
      return "bool";
    case nlohmann::json::value_t::array:
      return "array";
    case nlohmann::json::value_t::object:
      return "object";
    case nlohmann::json::value_t::null:
      return "null";
    default:
      return "number " + value.dump();
  }
}

Error wrongType(const nlohmann::json& value, std::string_view typeName, std::string_view field,
                std::string_view fieldType) {
  std::string text = "json: cannot unmarshal " + jsonTypeName(value) + " into ";
  if (field.empty())
    text.append("a ").append(typeName).append(" record");
  else
    text.append("field ")
        .append(typeName)
        .append(".")
        .append(field)
        .append(" of type ")
        .append(fieldType);
  return Error{text};
}

}  // namespace detail

}  // namespace tf
