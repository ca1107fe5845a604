// Writes a realistic participants workbook for benchmarks:
//
//   gen_workbook OUT.xlsx ROWS [--inline-strings]
//
// One sheet "Sheet1": the English header row of the participant template
// ("bib" to "type", 20 columns) and ROWS participants below it, the same
// for every run (fixed seed). Chinese and Latin names; 18-digit ID numbers
// mostly as text, every third one as a number with the format "0" (as a
// spreadsheet program leaves them when a column was not set to text);
// birthdays as dates formatted "yyyy-mm-dd"; phone numbers, windows and
// ages as numbers; about a third of the team cells empty. Strings go to
// the shared strings table, as desktop programs write them, or with
// --inline-strings into the cells, as streaming writers do.
#include <xlsxwriter.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A name's position here is its column number: the put and number calls in main use the same 0 to
// 19, so moving an entry means renumbering those calls too.
const char* const kHeader[] = {
    "bib",          "name",          "gender", "contest",  "chip code", "ID type",   "ID Code",
    "mobile phone", "nation",        "city",   "team",     "birthday",  "age group", "start zone",
    "email",        "clothing size", "window", "Is Print", "age",       "type"};

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                 "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "欧阳"};
const char* const kGivenNames[] = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊",   "军",
                                   "洋", "勇", "艳", "杰",   "娟", "涛", "明", "超", "秀兰", "霞"};
const char* const kFirstNames[] = {"Sam",  "Alex",   "Maria", "John",  "Emma",
                                   "Liam", "Olivia", "Noah",  "Chloé", "Lucas"};
const char* const kLastNames[] = {"Runner", "Smith", "García", "Müller", "Rossi",
                                  "Tanaka", "Kim",   "Nguyen", "Silva",  "O'Brien"};
const char* const kContests[] = {"全程马拉松", "半程马拉松", "10公里", "Marathon"};
const char* const kCities[] = {"南京", "上海", "北京", "杭州", "苏州",
                               "广州", "深圳", "成都", "武汉", "Boston"};
// Each entry must be exactly six digits, because main builds the 17 digits that idCheck reads from
// it.
const char* const kRegions[] = {"110101", "310104", "320901", "440305", "510107", "330106"};
// Drawn from only for rows with a Latin name. The repeated entry acts as a weight, giving eight
// draws in ten.
const char* const kNations[] = {"中国", "中国", "中国", "中国", "中国",
                                "中国", "中国", "中国", "USA",  "Japan"};
const char* const kSizes[] = {"XS", "S", "M", "L", "XL", "XXL"};
const char* const kZones[] = {"A", "B", "C", "D", "E"};

// Takes the array by reference so that N is deduced; a plain pointer would not compile.
template <class T, size_t N>
constexpr size_t count(T (&)[N]) {
  return N;
}

// Every draw advances the one shared state, so adding or removing a draw in the row loop changes
// the values that follow it.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {  // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. n must be positive, as zero would divide by zero.
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  template <class T, size_t N>
  const char* pick(T (&list)[N]) {
    return list[below(static_cast<int>(N))];
  }

 private:
  uint64_t state_;
};

// The check character of an 18-character resident ID number.
char idCheck(const std::string& first17) {
  // The weighted digit sum modulo 11 indexes the eleven characters below: a sum of 106 leaves 7,
  // which gives '5', and a remainder of 2 gives 'X'.
  static const int kWeights[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (first17[i] - '0') * kWeights[i];
  return "10X98765432"[sum % 11];
}

// Reports a failure on stderr and returns whether the call succeeded, so that calls can be chained
// with &&.
bool check(lxw_error error, const char* what) {
  if (error == LXW_NO_ERROR) return true;
  std::fprintf(stderr, "gen_workbook: %s: %s\n", what, lxw_strerror(error));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  bool inlineStrings = argc == 4 && std::strcmp(argv[3], "--inline-strings") == 0;
  // With too few arguments rows becomes -1, which the range check below turns into the usage
  // message. The upper limit is a sheet's 1,048,576 rows less the header.
  long rows = argc >= 3 ? std::strtol(argv[2], nullptr, 10) : -1;
  if ((argc != 3 && !inlineStrings) || rows < 0 || rows > 1048575) {
    std::fprintf(stderr, "usage: gen_workbook OUT.xlsx ROWS [--inline-strings]\n");
    return 2;
  }
  lxw_workbook_options options{};
  // In constant memory mode libxlsxwriter puts strings into the cells and flushes each row once a
  // later one starts, so rows must be written in ascending order.
  options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
  lxw_workbook* workbook = workbook_new_opt(argv[1], &options);
  if (!workbook) return 1;
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Sheet1");
  // Without this format a spreadsheet would show an 18-digit number in scientific notation.
  lxw_format* whole = workbook_add_format(workbook);
  format_set_num_format(whole, "0");
  lxw_format* date = workbook_add_format(workbook);
  format_set_num_format(date, "yyyy-mm-dd");

  for (lxw_col_t c = 0; c < count(kHeader); ++c)
    if (!check(worksheet_write_string(sheet, 0, c, kHeader[c], nullptr), "header")) return 1;

  Random random(20240301);
  char text[128];
  // Row 0 holds the header, so r is both the sheet row and the participant's number: row 1 gets
  // bib A000001.
  for (lxw_row_t r = 1; r <= static_cast<lxw_row_t>(rows); ++r) {
    auto put = [&](lxw_col_t c, const std::string& value) {
      return check(worksheet_write_string(sheet, r, c, value.c_str(), nullptr), "cell");
    };
    auto number = [&](lxw_col_t c, double value, lxw_format* format) {
      return check(worksheet_write_number(sheet, r, c, value, format), "cell");
    };
    bool chinese = random.below(10) < 8;
    bool male = random.below(2) == 0;
    // Stopping at day 28 keeps the date valid in every month. Years run from 1950 to 2006, so ages
    // run from 18 to 74.
    int year = 1950 + random.below(57), month = 1 + random.below(12), day = 1 + random.below(28);
    int age = 2024 - year;

    std::snprintf(text, sizeof text, "A%06u", r);
    bool ok = put(0, text);
    // A Chinese name has one or two given-name parts after the surname, each with even odds.
    std::string name = chinese
                           ? std::string(random.pick(kSurnames)) + random.pick(kGivenNames) +
                                 (random.below(2) ? random.pick(kGivenNames) : "")
                           : std::string(random.pick(kFirstNames)) + " " + random.pick(kLastNames);
    ok = ok && put(1, name) && put(2, male ? "M" : "F") && put(3, random.pick(kContests));
    std::string chip;
    for (int i = 0; i < 24; ++i) chip += "0123456789ABCDEF"[random.below(16)];
    ok = ok && put(4, chip);
    if (chinese) {
      // 6 + 4 + 2 + 2 + 3 digits make the 17 that idCheck needs; its result is the 18th character.
      std::snprintf(text, sizeof text, "%s%04d%02d%02d%03d", random.pick(kRegions), year, month,
                    day, random.below(1000));
      std::string id = std::string(text) + idCheck(text);
      ok = ok && put(5, "身份证");
      // An ID ending in X cannot be a number, so it stays text even in every third row. Eighteen
      // digits exceed what a double holds exactly, so the last digits of a numeric cell may be
      // rounded.
      if (r % 3 == 0 && id.back() != 'X') {
        ok = ok && number(6, std::strtod(id.c_str(), nullptr), whole);
      } else {
        ok = ok && put(6, id);
      }
    } else {
      std::snprintf(text, sizeof text, "E%08d", random.below(100000000));
      ok = ok && put(5, "护照") && put(6, text);
    }
    // Always eleven digits: 130 and 5 give 13000000005, which a double holds exactly.
    double phone = (130 + random.below(70)) * 1e8 + random.below(100000000);
    ok = ok && number(7, phone, nullptr);
    ok = ok && put(8, chinese ? "中国" : random.pick(kNations)) && put(9, random.pick(kCities));
    // When the draw is 0 the cell is not written at all, rather than written as an empty string.
    if (random.below(3) != 0) {
      std::snprintf(text, sizeof text, "%s%d", random.below(2) ? "跑团" : "Team ",
                    random.below(500));
      ok = ok && put(10, text);
    }
    lxw_datetime birthday{year, month, day, 0, 0, 0};
    ok = ok && check(worksheet_write_datetime(sheet, r, 11, &birthday, date), "cell");
    // Integer division rounds the age down to a multiple of five: 37 gives 35-39.
    std::snprintf(text, sizeof text, "%c%d-%d", male ? 'M' : 'F', age / 5 * 5, age / 5 * 5 + 4);
    ok = ok && put(12, text) && put(13, random.pick(kZones));
    std::snprintf(text, sizeof text, "runner%u.%d@example.com", r, random.below(100));
    ok = ok && put(14, text) && put(15, random.pick(kSizes));
    ok = ok && number(16, 1 + random.below(20), nullptr) && put(17, "0");
    ok = ok && number(18, age, nullptr) && put(19, random.below(50) == 0 ? "elite" : "mass");
    if (!ok) return 1;
  }
  // libxlsxwriter assembles the output file only on closing, so an unwritable path shows up here
  // and decides the exit status.
  return check(workbook_close(workbook), argv[1]) ? 0 : 1;
}
