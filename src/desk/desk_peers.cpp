#include "desk/desk_peers.h"

#include "desk/ticket_printer.h"

namespace tf::desk {

Result<void> ProgramTicketPrinter::print(std::string_view bib) const {
  return printTicket(station_, bib);
}

Result<http::OutboundAnswer> HostLink::getStreamed(
    const std::string& hostIp, const std::string& pathAndQuery, size_t maxAnswerBytes,
    const std::function<bool(int, std::string_view)>& onBody) const {
  auto answer = TF_TRY(get(hostIp, pathAndQuery, maxAnswerBytes));
  if (!onBody(answer.status, answer.body)) return fail("the answer's receiver refused it");
  answer.body.clear();
  return answer;
}

}  // namespace tf::desk
