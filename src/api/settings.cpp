#include "api/settings.h"

#include "model/record_json.h"
#include "model/settings.h"

namespace tf::api {

void Settings_crud(http::Context& ctx) {
  SettingsFilter filter{ctx.query("ID"), ctx.query("Name"), ctx.query("Category"),
                        ctx.query("Description"), ctx.query("Value")};
  auto settings = tf::Settings_crud(M, ctx.method(), ctx.body(), filter);
  if (!settings) {
    ctx.reply(200, http::Envelope::failure(settings.error().message));
    return;
  }
  std::string list = *settings ? recordListJson(**settings, false) : "null";
  ctx.reply(200, http::Envelope::ok().setJson("settings", std::move(list)));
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
