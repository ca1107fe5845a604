#include "desk/event_file_name.h"

#include <string_view>

#include "util/station_folder.h"
#include "util/strings.h"

namespace tf::desk {

std::optional<std::string> NotAnEventFile(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.size() <= 4 ||
      !equalsIgnoreCaseAscii(std::string_view(name).substr(name.size() - 4), ".zdb"))
    return "the event file " + path + " must be named NAME.zdb";
  if (auto why = unsafePathPart(name)) return "the event file name " + name + " " + *why;
  return std::nullopt;
}

std::optional<std::string> NotAnEventFile(const StationFolder& folder, const std::string& path) {
  if (auto wrong = NotAnEventFile(path)) return wrong;
  if (auto allowed = folder.forOperatorFile(path, StationFolder::Access::kWrite); !allowed)
    return allowed.error().message;
  return std::nullopt;
}

}  // namespace tf::desk
