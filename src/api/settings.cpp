/*
 * Turns settings requests into calls on the model M and the outcome into a JSON envelope. The
 * status is 200 in every case, so a caller learns of a failure only from the envelope, which then
 * carries the error's message. The two handlers name their records differently, "settings" for
 * crud and "Setting" for the full list.
 */
#include "api/settings.h"

#include "model/record_json.h"
#include "model/settings.h"

namespace tf::api {

namespace {

// The answer of a settings operation: its records, or null for a delete.
void replySettings(http::Context& ctx, const Result<std::vector<Setting>>& settings) {
  if (!settings) return ctx.reply(200, http::Envelope::failure(settings.error().message));
  ctx.reply(200, http::Envelope::ok().setJson("settings", recordListJson(*settings, false)));
}

}  // namespace

void Settings_crud(http::Context& ctx) {
  // Built for every method, but only GET and DELETE use it; POST and PUT hand over the request
  // body instead.
  SettingsFilter filter{ctx.query("ID"), ctx.query("Name"), ctx.query("Category"),
                        ctx.query("Description"), ctx.query("Value")};
  const std::string_view method = ctx.method();
  if (method == "GET") return replySettings(ctx, Settings_select(M, filter));
  if (method == "POST") return replySettings(ctx, Settings_insert(M, ctx.body()));
  if (method == "PUT") return replySettings(ctx, Settings_update(M, ctx.body()));
  if (method == "DELETE") {
    if (auto deleted = Settings_delete(M, filter); !deleted)
      return ctx.reply(200, http::Envelope::failure(deleted.error().message));
    return ctx.reply(200, http::Envelope::ok().setJson("settings", "null"));
  }
  // Reached by a method other than the four above, such as PATCH.
  ctx.reply(200, http::Envelope::failure("Settings error"));
}

void Settings_all(http::Context& ctx) {
  auto settings = tf::Settings_all(M);
  if (!settings) {
    ctx.reply(200, http::Envelope::failure(settings.error().message));
    return;
  }
  ctx.reply(200, http::Envelope::ok().setJson("Setting", recordListJson(*settings, false)));
}

}  // namespace tf::api
