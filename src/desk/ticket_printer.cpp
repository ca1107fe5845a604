/*
 * Builds the path of a bib's image under the process's working folder and hands it to the
 * configured printer program, treating an exit status other than 0 as a failure.
 */
#include "desk/ticket_printer.h"

#include "platform/process.h"

namespace tf::desk {

namespace fs = std::filesystem;

Result<fs::path> ticketImagePath(std::string_view bib) {
  // The length 3 is given because the set ends in a NUL, which a plain C string would lose.
  if (bib.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    return fail("the bib \"" + std::string(bib) + "\" names no ticket image");
  std::error_code ec;
  fs::path folder = fs::current_path(ec);
  if (ec) return fail("working folder: " + ec.message());
  // As a u8string the bib is taken as UTF-8 whatever the platform's own encoding; bib A12 gives
  // dist/img/A12.jpg.
  std::u8string name(bib.begin(), bib.end());
  name += u8".jpg";
  return folder / "dist" / "img" / fs::path(name);
}

Result<void> printTicket(const StationConfig& station, std::string_view bib) {
  auto image = TF_TRY(ticketImagePath(bib));
  std::u8string full = image.u8string();
  auto status = platform::runProgram(
      station.printerProgram, {std::string(full.begin(), full.end())}, station.printerTimeout);
  if (!status) return std::unexpected(status.error());
  if (*status != 0) return fail("exit status " + std::to_string(*status));
  return {};
}

}  // namespace tf::desk
