#include "util/text_ids.h"

#include <gtest/gtest.h>

#include <string>

namespace tf {
namespace {

TEST(TextIds, NumbersTextsInOrderOfFirstComing) {
  TextIds ids;
  struct Step {
    std::string text;
    uint32_t id;
    bool fresh;
  } steps[] = {{"E200", 0, true}, {"", 1, true},    {"e200", 2, true}, {"E200", 0, false},
               {"", 1, false},    {"E20", 3, true}, {"男", 4, true},   {"E2000", 5, true}};
  // A repeated text returns its old id and uses up no number: after the second "E200" and "",
  // "E20" still gets 3. Eight steps thus leave six texts, with "E200" and "e200" kept apart.
  for (const auto& s : steps) {
    auto [id, fresh] = ids.insert(s.text);
    EXPECT_EQ(id, s.id) << s.text;
    EXPECT_EQ(fresh, s.fresh) << s.text;
    EXPECT_EQ(ids.text(id), s.text);
  }
  EXPECT_EQ(ids.size(), 6u);
  EXPECT_EQ(ids.find("E20"), 3u);
  EXPECT_EQ(ids.find("E2"), std::nullopt);
}

void keepsEveryTextWhileTheTableGrows(TextIds::Fill fill) {
  TextIds ids(fill);
  const uint32_t count = 200000;
  for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(ids.insert("chip" + std::to_string(i)).first, i);
  for (uint32_t i = 0; i < count; i += 997) {
    EXPECT_EQ(ids.find("chip" + std::to_string(i)), i);
    EXPECT_EQ(ids.text(i), "chip" + std::to_string(i));
    EXPECT_FALSE(ids.insert("chip" + std::to_string(i)).second);
  }
  EXPECT_EQ(ids.find("chip" + std::to_string(count)), std::nullopt);
  EXPECT_EQ(ids.size(), count);
}

TEST(TextIds, KeepsEveryTextWhileTheTableGrows) {
  for (auto fill : {TextIds::Fill::kHalf, TextIds::Fill::kFourFifths}) {
    SCOPED_TRACE(static_cast<int>(fill));
    keepsEveryTextWhileTheTableGrows(fill);
  }
}

}  // namespace
}  // namespace tf
