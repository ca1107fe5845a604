// StationFolder: where paths that arrive from the network may lead. The API
// has no login and listens on every interface, so a file path from a request
// is taken only relative to the station folder (the working folder) and only
// when it stays inside it: an absolute path, a ".." step, a NUL byte or a
// link that leads out is refused before anything is read or written. "\" is
// taken as a folder separator, as on Windows. Files the station runs or reads
// its configuration from are never written through such a path.
//
// Immutable after construction; safe to share between threads.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace tf {

class StationFolder {
 public:
  // `root`: the station folder; `protectedFiles`: files that must not be
  // written (missing ones are fine).
  explicit StationFolder(std::filesystem::path root,
                         std::vector<std::filesystem::path> protectedFiles = {});

  // The working folder of this process, with nothing protected.
  static StationFolder current();

  const std::filesystem::path& root() const { return root_; }

  // The file a caller's path names for reading.
  Result<std::filesystem::path> forReading(std::string_view given) const;
  // The same for writing; also refuses the protected files and folders.
  Result<std::filesystem::path> forWriting(std::string_view given) const;

 private:
  Result<std::filesystem::path> resolve(std::string_view given) const;

  std::filesystem::path root_;  // canonical
  std::vector<std::filesystem::path> protected_;
};

}  // namespace tf
