// Pieces shared by the device and chip handlers: the answer of an operation
// that gives only success or an error, the descriptive query parameters of a
// device, the device lists, and the Num/Desc parameters of the record lists.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "device/manager.h"
#include "http/context.h"
#include "util/error.h"

namespace tf::api {

// {"Result": true}, or {"Err": message, "Result": false}.
void replyOutcome(http::Context& ctx, const Result<void>& outcome);

// Name, Description, DeviceType and Version, each "" when absent.
device::DeviceDescription readDescription(const http::Context& ctx);

// {"Result": {key: {"Connected": "true", "Description": ..., "DeviceType":
// ..., "Name": ..., "Version": ...}, ...}} with the keys in sorted order.
void replyDeviceList(http::Context& ctx,
                     const std::vector<std::pair<std::string, device::DeviceListing>>& devices);

// Reads a count parameter: upper-cased, then a decimal integer; the error
// names the bad value.
Result<int64_t> readInteger(const http::Context& ctx, std::string_view name,
                            std::string_view fallback);

// The Num ("9999999999") and Desc ("0") parameters of the record lists.
struct ListParams {
  int64_t Num = 0;
  int64_t Desc = 0;
};
Result<ListParams> readNumAndDesc(const http::Context& ctx);

}  // namespace tf::api
