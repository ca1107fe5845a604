/*
 * Turns query parameters into the values the device and chip handlers need, and results and device
 * listings into JSON answers. A handler reads its parameters, calls the model, and passes what
 * comes back to a reply function.
 */
#include "api/device_common.h"

#include "util/json_text.h"
#include "util/strings.h"

namespace tf::api {

void replyOutcome(http::Context& ctx, const Result<void>& outcome) {
  // Both branches send status 200, so a client must look at "Result" to tell success from failure.
  if (outcome)
    ctx.reply(200, http::Envelope::ok());
  else
    ctx.reply(200, http::Envelope::failure(outcome.error().message));
}

device::DeviceDescription readDescription(const http::Context& ctx) {
  return {ctx.query("Name"), ctx.query("Description"), ctx.query("DeviceType"),
          ctx.query("Version")};
}

void replyDeviceList(http::Context& ctx,
                     const std::vector<std::pair<std::string, device::DeviceListing>>& devices) {
  // The manager lists devices in key order, the order of an answer's keys.
  std::string out = "{";
  for (const auto& [key, listing] : devices) {
    // The text starts as "{", so a length above 1 means an entry is already there and a comma is
    // due.
    if (out.size() > 1) out.push_back(',');
    const auto& d = listing.description;
    appendJsonString(out, key);
    out.append(":{\"Connected\":");
    // Connected is written as a JSON string, "true" or "false" in quotes, not as a boolean.
    appendJsonString(out, listing.connected ? "true" : "false");
    out.append(",\"Description\":");
    appendJsonString(out, d.Description);
    out.append(",\"DeviceType\":");
    appendJsonString(out, d.DeviceType);
    out.append(",\"Name\":");
    appendJsonString(out, d.Name);
    out.append(",\"Version\":");
    appendJsonString(out, d.Version);
    out.push_back('}');
  }
  out.push_back('}');
  ctx.reply(200, http::Envelope().setJson("Result", std::move(out)));
}

Result<int64_t> readInteger(const http::Context& ctx, std::string_view name,
                            std::string_view fallback) {
  return parseDecimal(toUpperAscii(ctx.query(name, fallback)));
}

Result<ListParams> readNumAndDesc(const http::Context& ctx) {
  // TF_TRY leaves at the first error, so when both values are bad only Num is reported. The
  // default 9999999999 does not fit in 32 bits, hence int64_t.
  auto num = TF_TRY(readInteger(ctx, "Num", "9999999999"));
  auto desc = TF_TRY(readInteger(ctx, "Desc", "0"));
  return ListParams{num, desc};
}

}  // namespace tf::api
