// Workbooks made by other programs (see fixtures/README.md): the same
// participants sheet written by LibreOffice, SheetJS, ExcelJS and
// libxlsxwriter, and a hand-edited form, reads as each program shows it.
#include <gtest/gtest.h>

#include "read_rows.h"
#include "xlsx/reader.h"

namespace tf::xlsx {
namespace {

using test::Rows;

const std::vector<std::string> kHeader = {
    "bib",   "name",   "ID Code", "mobile phone", "birthday", "age",      "share",    "fee",
    "start", "finish", "signed",  "double age",   "check",    "distance", "报名日期", "zip"};

// The rows every producer's file shows; `signed` is how the producer keeps
// a boolean, `shortDate` the cell with the built-in short date format.
Rows expectedRows(const std::string& signedCell, const std::string& shortDate) {
  return {
      kHeader,
      {"A001", "张三", "320901198808180011", "13812345678", "1988-08-18", "36", "25.6%", "1,234.50",
       "07:30:00", "2023-03-15 18:05", signedCell, "72", "#N/A", "1 1/2", "2024年2月29日", "00123"},
      {"A002", "Sam Runner", "320901198808180000", "3.14159", shortDate, "", "-0.5"},
      {},
      {"", "", "sparse"},
  };
}

struct Fixture {
  const char* file;
  const char* producer;
  Rows rows;
};

TEST(Fixtures, WorkbooksOfOtherProducersReadAsTheyShow) {
  const Fixture fixtures[] = {
      // LibreOffice keeps a boolean as the number 1 in General format.
      {"libreoffice_1900.xlsx", "LibreOffice Calc", expectedRows("1", "")},
      {"libreoffice_1904.xlsx", "LibreOffice Calc, 1904 dates", expectedRows("1", "")},
      {"sheetjs.xlsx", "SheetJS, shared strings", expectedRows("TRUE", "1988-08-18")},
      {"sheetjs_inline.xlsx", "SheetJS, strings in cells", expectedRows("TRUE", "1988-08-18")},
      {"exceljs.xlsx", "ExcelJS, rich text", expectedRows("TRUE", "1988-08-18")},
      {"exceljs_1904.xlsx", "ExcelJS, 1904 dates", expectedRows("TRUE", "1988-08-18")},
      // libxlsxwriter stores "m/d/yy" as a custom format, shown as written.
      {"libxlsxwriter.xlsx", "libxlsxwriter, shared strings", expectedRows("TRUE", "8/18/88")},
      {"libxlsxwriter_inline.xlsx", "libxlsxwriter, constant memory",
       expectedRows("TRUE", "8/18/88")},
      {"handmade.xlsx", "inline strings, no references, prefixes",
       expectedRows("TRUE", "1988-08-18")},
  };
  for (const auto& fixture : fixtures) {
    SCOPED_TRACE(std::string(fixture.file) + " (" + fixture.producer + ")");
    auto workbook = Workbook::open(std::string(TESSAFORM_XLSX_FIXTURES) + "/" + fixture.file);
    ASSERT_TRUE(workbook) << workbook.error().message;
    EXPECT_EQ(workbook->sheetNames(), (std::vector<std::string>{"参赛者", "Second"}));
    auto rows = test::readSheet(*workbook);
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_EQ(*rows, fixture.rows);
    auto second = test::readSheet(*workbook, 1);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(*second, (Rows{{"second sheet"}}));
  }
}

}  // namespace
}  // namespace tf::xlsx
