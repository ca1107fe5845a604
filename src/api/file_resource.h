// The file-resource routes: files kept in the event file, the two uploads
// that write files into the station folder, the list a host shares with its
// extensions, and the event-file download.
#pragma once

#include "http/context.h"
#include "util/station_folder.h"

namespace tf::api {

// Any method /api/fileResource/crud.
void FileResource_crud(http::Context& ctx, const StationFolder& folder);
// POST /api/fileResource/upload: the multipart field "File" to TargetPath.
void FileResource_upload(http::Context& ctx, const StationFolder& folder);
// POST /api/fileResource/uploadBase64: a base64 image (data address) to
// TargetPath.
void FileResource_uploadBase(http::Context& ctx, const StationFolder& folder);
// GET /api/fileResource/all: every file resource with its bytes.
void FileResource_all(http::Context& ctx);
// GET /api/fileResource/downloadZdb: an event file of the station folder.
void FileResource_downloadZdb(http::Context& ctx, const StationFolder& folder);

}  // namespace tf::api
