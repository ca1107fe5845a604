#include "api/workbook_reply.h"

namespace tf::api {

void replyWorkbook(http::Context& ctx, const Result<std::string>& written,
                   const std::string& fileName, const std::string& returnType) {
  if (!written) {
    ctx.reply(200, http::Envelope::failure(written.error().message));
  } else if (returnType == "URL") {
    ctx.reply(200, http::Envelope::ok().set("Url", fileName));
  } else if (returnType == "FILE") {
    // The name goes into the header as it is, UTF-8 bytes included.
    ctx.replyFile("./" + fileName, http::attachmentDisposition(fileName));
  } else {
    ctx.replyEmpty(200);
  }
}

}  // namespace tf::api
