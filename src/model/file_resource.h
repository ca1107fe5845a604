// File resources: files kept inside the event file (ticket images, logos)
// in file_resources, so they travel with it from PC to PC. The operation of
// the file-resource route by operation and the list a host station shares.
//
// Paths come from the network: every file read or written goes through the
// station folder's confinement. Used under the request lock only.
#pragma once

#include <filesystem>
#include <memory>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/snapshot.h"
#include "model/model_fwd.h"
#include "model/records.h"
#include "util/error.h"
#include "util/station_folder.h"

namespace tf {

namespace db {
class Database;
}  // namespace db

// The query of the file-resource route; empty texts take no part in the
// filter.
struct FileResourceQuery {
  std::string ID, Name, Category, Description, FilePath, FileName, Field, Value;
  // Exactly "True": a GET also writes each selected file into the folder.
  std::string readOutFile = "False";
};

// What FileResource_crud does: kSelect selects by the filter (and writes the
// files out on request), kStore stores the file at FilePath, kChange sets
// the column Field of row ID to Value, kDelete removes the rows that meet
// the filter and gives the space back to the file. (The route's handler
// takes them from the HTTP methods GET, POST, PUT and DELETE.)
enum class FileResourceOperation { kSelect, kStore, kChange, kDelete };

// Gives the records to answer, or none (null).
Result<std::optional<std::vector<FileResources>>> FileResource_crud(Model& m,
                                                                    FileResourceOperation operation,
                                                                    const FileResourceQuery& query,
                                                                    const StationFolder& folder);

// Every live file resource, in storage order.
Result<std::vector<FileResources>> FileResource_all(Model& m);

// Whether `path` names the open event file of `m`, whose latest commits may
// still be in its write-ahead log rather than in the file.
bool isOpenEventFile(const Model& m, const std::string& path);
// Whether writing `file` would replace the open event file or one of the
// files SQLite keeps beside it (its log, its shared memory, its journal).
bool isPartOfOpenEventFile(const Model& m, const std::filesystem::path& file);
bool isPartOfEventFile(const db::Database& db, const std::filesystem::path& file);

// A copy of the event file at `path` at its latest committed state, the
// commits still in its log included, read through connections of its own
// (db/snapshot.h). Unlike the rest of this file it touches neither M nor the
// open connection, so it runs without the request lock. The copy is held in
// memory taken from `memory`, and can be read while it is being made.
Result<std::unique_ptr<db::Snapshot>> committedEventFile(const std::string& path,
                                                         PieceMemory memory);

}  // namespace tf
