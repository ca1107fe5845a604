/*
 * Turns spreadsheet headers into field keys and ID-card numbers into birth dates and ages, and
 * reaches participant fields by name. A header is normalised first and then compared with the
 * synonym table in order. The ID-card functions cut the date digits out of the number and leave
 * the checking to parseCompactDate, while the two age rules count birthdays differently. The
 * functions keep no state between calls.
 */
#include "model/participant_vocabulary.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "model/record_access.h"
#include "model/records.h"

namespace tf {

namespace {

// The texts are compared with normalised headers, so an entry with a capital, an ASCII blank or
// "*" would never match.
struct Synonyms {
  std::string_view key;
  std::initializer_list<std::string_view> texts;
};

// Normalised header texts that name each field key, in the order they are
// tried. Every key in lower case without blanks and every Chinese title
// other than "领物窗口" and "打印状态" stands here under its own key.
const Synonyms kSynonyms[] = {
    {"bib", {"bib", "参赛号", "号码"}},
    {"name", {"name", "姓名"}},
    {"gender", {"sex", "gender", "性别"}},
    {"contest", {"contest", "赛事项目", "racecategory", "项目", "参赛项目", "组别"}},
    {"chip code", {"chipcode", "芯片码", "epc码", "芯片编码"}},
    {"ID type", {"idtype", "证件类型"}},
    {"ID Code", {"idcode", "证件号码", "身份证号", "身份证号码", "证件号"}},
    {"mobile phone", {"mobilephone", "手机号", "手机号码", "手机"}},
    {"nation", {"nation", "nationality", "国籍", "国家"}},
    {"city", {"city", "城市", "户籍城市"}},
    {"team", {"team", "group", "团队", "组队", "队伍"}},
    {"birthday", {"birthday", "生日", "出生日期", "出生年月"}},
    {"age group", {"agegroup", "年龄组", "年龄段"}},
    {"start zone", {"startzone", "分区", "出发分区", "起跑区域"}},
    {"email", {"email", "e-mail", "邮箱", "电子邮箱", "邮箱地址"}},
    {"clothing size", {"clothingsize", "服装尺码", "衣服尺码", "尺码", "服装"}},
};

// Lower-cases every code point (simple case mapping); bytes that are no
// well-formed UTF-8 are kept as they are.
std::string toLowerUnicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // The ICU macros below work with signed 32-bit offsets.
  int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT has already moved i past the malformed bytes, so copying them from start loses
    // nothing and the loop still advances.
    if (c < 0) {
      out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
      continue;
    }
    uint8_t encoded[U8_MAX_LENGTH];
    int32_t size = 0;
    // The lower-case form can take a different number of bytes, so it is encoded afresh rather
    // than written over the original.
    U8_APPEND_UNSAFE(encoded, size, u_tolower(c));
    out.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(size));
  }
  return out;
}

// Removes every note `open`, one or more characters other than `close`,
// `close`; leftmost first, without overlap. An empty pair stays.
std::string removeNotes(std::string_view text, std::string_view open, std::string_view close) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, open.size()) == open) {
      size_t inner = i + open.size();
      size_t end = text.find(close, inner);
      // The first closing bracket ends the note, so "(a(b)c)" leaves "c)". An unclosed bracket is
      // kept as text.
      if (end != std::string_view::npos && end > inner) {
        i = end + close.size();
        continue;
      }
    }
    // Copying single bytes is enough for full-width brackets too: in UTF-8 a match cannot begin in
    // the middle of another character.
    out.push_back(text[i++]);
  }
  return out;
}

// True for an empty text, so callers check the length as well.
bool allDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Expects digits only and does not check for overflow; the callers here pass at most four digits.
int digitsValue(std::string_view text) {
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

// Blanks go before the notes, so "Mobile Phone (required)*" becomes "mobilephone", while "( )"
// shrinks to "()" and stays. The opening and closing bracket of a note must be of the same width.
std::string normaliseTitle(std::string_view header) {
  std::string text = toLowerUnicode(header);
  std::erase_if(text, [](char c) { return c == ' ' || c == '*'; });
  text = removeNotes(text, "(", ")");
  return removeNotes(text, "（", "）");
}

// The comparison is exact, not by prefix or part. A header made only of blanks, stars or notes
// normalises to nothing and fails like an unknown one.
Result<std::string> title2Tag(std::string_view header) {
  std::string normalised = normaliseTitle(header);
  if (!normalised.empty())
    for (const auto& entry : kSynonyms)
      for (std::string_view synonym : entry.texts)
        if (synonym == normalised) return std::string(entry.key);
  return fail("no match title");
}

Result<CivilDate> parseCompactDate(std::string_view text) {
  // The message is made only for a failure: ID numbers are read by the
  // hundred thousand for the charts.
  auto quoted = [&] { return "parsing time \"" + std::string(text) + "\""; };
  struct Part {
    size_t at, size;
    std::string_view layout;
  };
  static constexpr Part kParts[] = {{0, 4, "2006"}, {4, 2, "01"}, {6, 2, "02"}};
  // Parts are checked from left to right, so the message names the first bad one: "2023011" passes
  // year and month, then fails on "1" as the day.
  for (const auto& part : kParts) {
    // substr throws when the start lies beyond the end, so a text that is too short yields an
    // empty part instead.
    std::string_view digits = part.at < text.size() ? text.substr(part.at, part.size) : "";
    if (digits.size() != part.size || !allDigits(digits))
      return fail(quoted() + " as \"20060102\": cannot parse \"" +
                  std::string(part.at < text.size() ? text.substr(part.at) : "") + "\" as \"" +
                  std::string(part.layout) + "\"");
  }
  if (text.size() > 8)
    return fail(quoted() + ": extra text: \"" + std::string(text.substr(8)) + "\"");
  CivilDate date{digitsValue(text.substr(0, 4)),
                 static_cast<unsigned>(digitsValue(text.substr(4, 2))),
                 static_cast<unsigned>(digitsValue(text.substr(6, 2)))};
  // Tested before the whole date so that a month of 13 is not reported as a bad day.
  if (date.month < 1 || date.month > 12) return fail(quoted() + ": month out of range");
  if (!isValidCivilDate(date.year, date.month, date.day))
    return fail(quoted() + ": day out of range");
  return date;
}

// The length check guarantees eight characters from offset 6. The parser's detailed message is
// replaced, so callers see one error for every bad number.
Result<CivilDate> getBirthDateFromIDCard(std::string_view idNumber) {
  if (idNumber.size() < 14) return fail("无效的身份证号");
  auto date = parseCompactDate(idNumber.substr(6, 8));
  if (!date) return fail("无效的身份证号");
  return *date;
}

// Born 2000-05-20, the age on 2024-05-19 is 24 - 1 = 23, and 24 a day later. Someone born on 29
// February turns a year older on 1 March in common years. A birth date after today can give a
// negative age.
int64_t calculateAge(const CivilDate& birth, const CivilDate& today) {
  int64_t age = today.year - birth.year;
  if (today.month < birth.month || (today.month == birth.month && today.day < birth.day)) --age;
  return age;
}

Result<int64_t> calculateAgeFromIDCard(std::string_view idNumber, const CivilDate& today) {
  auto birth = TF_TRY(getBirthDateFromIDCard(idNumber));
  return calculateAge(birth, today);
}

// An 18-character number holds the full year; a 15-character one holds two digits, so "900307"
// becomes "19900307". Any other length gives 20 without looking at the text. A bad date returns
// the parser's own message.
Result<int64_t> ParticipantModel::CalculateAgeFromIDCard(const CivilDate& today) const {
  if (IdCode.empty()) return fail("身份证为空");
  std::string birthText;
  if (IdCode.size() == 18)
    birthText = IdCode.substr(6, 8);
  else if (IdCode.size() == 15)
    birthText = "19" + IdCode.substr(6, 6);
  else
    return 20;
  auto birth = TF_TRY(parseCompactDate(birthText));
  int64_t age = today.year - birth.year;
  // Compares positions within the year, where calculateAge compares month and day, so the two
  // rules are not interchangeable.
  if (dayOfYear(birth) > dayOfYear(today)) --age;
  return age;
}

// An unknown annotation name gives an empty map, not an error.
std::map<std::string, std::string> ParticipantModel::getTagMap(std::string_view annotation) {
  auto which = annotationNamed(annotation);
  if (!which) return {};
  return annotationTable<ParticipantModel>(*which);
}

// An unknown name, a date field and an empty text all give an empty string, so callers cannot tell
// them apart.
std::string ParticipantModel::getValue(std::string_view fieldName) const {
  return fieldTextByName(*this, fieldName);
}

// Unknown names and fields that are not of kind Text are ignored silently.
void ParticipantModel::modify(std::string_view fieldName, std::string text) {
  if (const auto* field = table().byName(fieldName)) setFieldText(*this, *field, std::move(text));
}

}  // namespace tf
