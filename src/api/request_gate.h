// The router's hold on a request's lock as the gate of the desk's
// workflows: their waits on peers let the lock go.
#pragma once

#include <functional>

#include "desk/lock_gate.h"
#include "http/context.h"

namespace tf::api {

inline desk::HeldLock gateOf(http::Context& ctx) {
  return desk::HeldLock([&ctx](const std::function<void()>& wait) { ctx.outsideRequestLock(wait); },
                        [&ctx](const std::function<void()>& step) { ctx.withinRequestLock(step); });
}

}  // namespace tf::api
