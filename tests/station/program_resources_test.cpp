// The shipped Windows programs as Windows reads them: the version of this
// build, the manifest (UTF-8 code page, Windows 10 and 11) and, for the
// station, its icon.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/station.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

std::wstring versionValue(const fs::path& program, const wchar_t* key) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  if (size == 0) return {};
  std::string data(size, '\0');
  if (!GetFileVersionInfoW(program.c_str(), 0, size, data.data())) return {};
  void* value = nullptr;
  UINT length = 0;
  std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
  if (!VerQueryValueW(data.data(), path.c_str(), &value, &length) || length == 0) return {};
  return std::wstring(static_cast<const wchar_t*>(value));
}

std::string manifestOf(HMODULE module) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
}

TEST(ProgramResources, VersionManifestAndIcon) {
  const fs::path station = fs::path(TESSAFORM_STATION_DIR);
  const std::wstring version(TESSAFORM_VERSION, TESSAFORM_VERSION + strlen(TESSAFORM_VERSION));
  struct Case {
    fs::path program;
    bool icon;
  } cases[] = {{station / "tessaform.exe", true},
               {station / "dist" / "assets" / "printticket.exe", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program.string());
    EXPECT_EQ(versionValue(c.program, L"FileVersion"), version);
    EXPECT_EQ(versionValue(c.program, L"ProductVersion"), version);
    EXPECT_EQ(versionValue(c.program, L"ProductName"), L"Tessaform");
    EXPECT_EQ(versionValue(c.program, L"OriginalFilename"), c.program.filename().wstring());
    HMODULE module = LoadLibraryExW(c.program.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    const std::string manifest = manifestOf(module);
    EXPECT_NE(manifest.find(">UTF-8</activeCodePage>"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    const bool icon = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)) != nullptr;
    EXPECT_EQ(icon, c.icon);
    FreeLibrary(module);
  }
}

}  // namespace
}  // namespace tf::test
