#include "platform/resolved_path.h"

namespace tf::platform {

std::filesystem::path resolvedPath(const std::filesystem::path& path, std::error_code& ec) {
  return std::filesystem::weakly_canonical(path, ec);
}

}  // namespace tf::platform
