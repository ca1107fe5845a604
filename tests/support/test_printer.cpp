// A ticket printer program for the tests, on Linux and Windows alike. Each
// run appends "COUNT|ARGUMENTS" to printed.txt in the folder named by
// TESSAFORM_TEST_PRINTER_DIR, then does what the file "mode" there says:
// nothing (success), "fail" (exit status 3), "hang" (30 s), "slow N"
// (N milliseconds, then success), or "wait" (until the file "go" appears
// there, at most 60 s, then success).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  const char* dir = std::getenv("TESSAFORM_TEST_PRINTER_DIR");
  if (!dir) return 9;
  const std::string folder(dir);
  std::string line = std::to_string(argc - 1);
  line += '|';
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  line += '\n';
  // One write per run, so concurrent runs never interleave their lines.
  std::string printed = folder;
  printed += "/printed.txt";
  if (FILE* out = std::fopen(printed.c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fclose(out);
  }
  std::string modePath = folder;
  modePath += "/mode";
  std::ifstream modeFile(modePath);
  std::string mode;
  std::getline(modeFile, mode);
  std::istringstream words(mode);
  std::string word;
  words >> word;
  if (word == "fail") return 3;
  if (word == "hang") std::this_thread::sleep_for(std::chrono::seconds(30));
  if (word == "wait") {
    std::string go = folder;
    go += "/go";
    for (int i = 0; i < 6000 && !std::ifstream(go); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (word == "slow") {
    long ms = 0;
    words >> ms;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  return 0;
}
