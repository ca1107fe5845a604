// The answers of the whole-table lists: {key: [records], "Result": true},
// the records written by the model straight from the database rows into
// the answer, which is then sent piece by piece.
#pragma once

#include <string_view>
#include <utility>

#include "http/context.h"
#include "platform/memory.h"
#include "util/error.h"
#include "util/json_text.h"
#include "util/text_chunks.h"

namespace tf::api {

// Answers {key: the list that `write` appends, "Result": true}, or
// {"Err": message, "Result": false} when `write` fails. The key sorts
// before "Result", as the envelope's keys do.
template <class Write>
void replyList(http::Context& ctx, std::string_view key, Write&& write) {
  TextChunks answer(platform::largePageMemory());
  std::string head = "{";
  appendJsonString(head, key);
  head.push_back(':');
  answer.append(head);
  if (Result<void> written = std::forward<Write>(write)(answer); !written) {
    ctx.reply(200, http::Envelope::failure(written.error().message));
    return;
  }
  answer.append(",\"Result\":true}");
  ctx.replyJson(200, std::move(answer));
}

}  // namespace tf::api
