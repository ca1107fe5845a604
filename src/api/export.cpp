/*
 * Each route hands a model writer and its fixed file name to one helper, which runs the writer on
 * the open model M and lets replyWorkbook answer with the outcome, failure included.
 */
#include "api/export.h"

#include "api/workbook_reply.h"
#include "model/export.h"
#include "util/strings.h"

namespace tf::api {

namespace {

using Writer = Result<std::string> (*)(Model&, const std::string&);

void exportWorkbook(http::Context& ctx, Writer writer, std::string_view fileName) {
  const std::string name(fileName);
  // returnType is upper-cased here, so "url" and "URL" reach replyWorkbook alike.
  replyWorkbook(ctx, writer(M, name), name, toUpperAscii(ctx.query("returnType", "file")));
}

}  // namespace

void Export_participants(http::Context& ctx) {
  exportWorkbook(ctx, ExportParticipants, kParticipantsExport);
}

void Export_participantsChip(http::Context& ctx) {
  exportWorkbook(ctx, ExportParticipantsChip, kParticipantsChipExport);
}

void Export_distributeRecords(http::Context& ctx) {
  exportWorkbook(ctx, ExportDistributeRecords, kDistributeRecordsExport);
}

}  // namespace tf::api
