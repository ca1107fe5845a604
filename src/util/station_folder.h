// StationFolder: where paths that arrive from the network may lead. The API
// has no login and listens on every interface, so a file path from a request
// is taken only relative to the station folder (the working folder) and only
// when it stays inside it: an absolute path, a ".." step, a NUL byte or a
// link that leads out (a symbolic link; on Windows also a junction or another
// reparse point, which the system resolves) is refused before anything is
// read or written. "\" is taken as a folder separator, as on Windows. Each
// part of the path must name the same file on Linux and on Windows (see
// unsafePathPart). Files the station runs or reads its configuration from,
// and the folders of its programs, are never written through such a path;
// they are compared as Windows compares names, letter case aside.
//
// Every place where a name from a request becomes a file goes through one
// of these: the front-end port (forServing), the file resources and uploads
// (forReading, forWriting), the event-file download (forReading), and the
// event files and workbooks that the operator names (forOperatorFile).
//
// Immutable after construction; safe to share between threads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace tf {

// Why one part of a path from the network (between "/" or "\") could name
// something else on Windows than it seems to, or nothing when it is plain: a
// ".." step; a ":" (a drive, or an alternate data stream such as
// "name::$DATA"); a trailing dot or blank (Windows drops them, so
// "tessaform.conf." is "tessaform.conf"); a "~" and a digit (a short name
// such as "TESSAF~1.CON"); a device name (CON, NUL, COM1, ... with or
// without an extension); a character Windows refuses in names (control
// characters and < > " | ? *).
std::optional<std::string> unsafePathPart(std::string_view part);

class StationFolder {
 public:
  enum class Access { kRead, kWrite };

  // `root`: the station folder; `protectedFiles`: files that must not be
  // written (missing ones are fine); `protectedFolders`: folders nothing
  // inside of which may be written.
  explicit StationFolder(std::filesystem::path root,
                         std::vector<std::filesystem::path> protectedFiles = {},
                         std::vector<std::filesystem::path> protectedFolders = {});

  const std::filesystem::path& root() const { return root_; }

  // The file a caller's path names for reading.
  Result<std::filesystem::path> forReading(std::string_view given) const;
  // The same for writing; also refuses the protected files and folders.
  Result<std::filesystem::path> forWriting(std::string_view given) const;
  // What a request path of a static folder names for reading: a file or a
  // folder, the folder itself for "" or "/". The path is relative to the
  // folder even with a leading "/", and "\" steps are refused (a web path
  // separates with "/" only).
  Result<std::filesystem::path> forServing(std::string_view requestPath) const;
  // A file that the operator names on this PC (an event file, a workbook to
  // import): a full path may lead anywhere, as the operator's own choice; a
  // relative one is confined as above. Every part must be plain either way,
  // and writing never reaches the protected files and folders.
  Result<std::filesystem::path> forOperatorFile(std::string_view given, Access access) const;

 private:
  Result<std::filesystem::path> resolve(std::string_view given, bool rootAllowed) const;
  Result<std::filesystem::path> writable(std::filesystem::path path, std::string_view given) const;

  std::filesystem::path root_;  // resolved
  std::vector<std::filesystem::path> protected_;
  std::vector<std::filesystem::path> protectedFolders_;
};

}  // namespace tf
