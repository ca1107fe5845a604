#include "http/context.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tf::http {

namespace {

std::string_view contentTypeOf(const std::string& path) {
  auto ext = std::filesystem::path(path).extension().string();
  if (ext == ".xlsx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  if (ext == ".json") return "application/json";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".html") return "text/html; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace

std::string Context::query(std::string_view name, std::string_view fallback) const {
  for (const auto& [key, value] : query_)
    if (key == name) return value;
  return std::string(fallback);
}

bool Context::hasQuery(std::string_view name) const {
  for (const auto& pair : query_)
    if (pair.first == name) return true;
  return false;
}

// The server's set_content copies its text; large answers are moved instead.
void Context::setBody(std::string body, std::string_view contentType) {
  res_.body = std::move(body);
  res_.headers.erase("Content-Type");
  res_.set_header("Content-Type", std::string(contentType));
}

bool Context::claim() {
  if (answered_) return false;
  answered_ = true;
  return true;
}

void Context::replyJson(int status, std::string json) {
  if (!claim()) return;
  res_.status = status;
  setBody(std::move(json), kJsonContentType);
}

void Context::replyText(int status, std::string text, std::string_view contentType) {
  if (!claim()) return;
  res_.status = status;
  setBody(std::move(text), contentType);
}

void Context::replyEmpty(int status) {
  if (!claim()) return;
  res_.status = status;
}

void Context::replyFile(const std::string& path, std::string_view contentDisposition) {
  if (answered_) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    replyText(404, "404 page not found");
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    replyText(404, "404 page not found");
    return;
  }
  if (!contentDisposition.empty())
    res_.set_header("Content-Disposition", std::string(contentDisposition));
  replyText(200, std::move(bytes), contentTypeOf(path));
}

}  // namespace tf::http
