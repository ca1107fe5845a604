// The station tests' ticket printer: the test_printer program, which records
// each run in a folder of the test's own and does what the test sets
// (succeed, fail, hang, or take a while). Give env() to the station.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/station.h"

namespace tf::test {

class TestPrinter {
 public:
  // The station's environment for this printer.
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"TESSAFORM_PRINTER_PROGRAM", program()},
            {"TESSAFORM_TEST_PRINTER_DIR", dir_.path().string()}};
  }
  static std::string program() { return TESSAFORM_TEST_PRINTER; }
  // "", "fail", "hang", "slow MILLISECONDS" or "wait" (until release()).
  void mode(const std::string& m) const { std::ofstream(dir_.path() / "mode") << m; }
  void release() const { std::ofstream(dir_.path() / "go") << "go"; }
  // One line per run: "argument count|arguments".
  std::vector<std::string> printed() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_.path() / "printed.txt");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  TempDir dir_;
};

}  // namespace tf::test
