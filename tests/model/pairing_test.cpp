#include "model/pairing.h"
#include "db/database.h"

#include <gtest/gtest.h>

#include "model/model.h"
#include "support/station.h"

namespace tf {
namespace {

std::string path(const test::TempDir& dir, const char* name) {
  return (dir.path() / name).string();
}

// The key belongs to the event file: made with it, kept in it, published
// while it is open, and never one of its settings.
TEST(EventKey, IsMadeWithTheFileKeptInItAndPublishedWhileOpen) {
  test::TempDir dir;
  Model m;
  EXPECT_EQ(m.Pairing.current(), nullptr);
  ASSERT_TRUE(m.InitDB(path(dir, "one.zdb")));
  auto one = m.Pairing.current();
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->Key.size(), kEventKeyBytes);
  EXPECT_FALSE(one->Taken);
  EXPECT_TRUE(one->Required);

  ASSERT_TRUE(m.InitDB(path(dir, "two.zdb")));
  EXPECT_NE(m.Pairing.current()->Key, one->Key);
  ASSERT_TRUE(m.InitDB(path(dir, "one.zdb")));
  EXPECT_EQ(m.Pairing.current()->Key, one->Key);
  // Nothing of it among the settings a host shares or the front-end lists.
  int settings = -1;
  ASSERT_TRUE(m.DB->query("SELECT count(*) FROM settings", {},
                          [&](const db::Row& row) { settings = static_cast<int>(row.int64(0)); }));
  EXPECT_EQ(settings, 0);

  ASSERT_TRUE(m.CloseDB());
  EXPECT_EQ(m.Pairing.current(), nullptr);
}

TEST(EventKey, AnOlderFileGetsOneWhenFirstOpened) {
  test::TempDir dir;
  Model m;
  ASSERT_TRUE(m.InitDB(path(dir, "old.zdb")));
  ASSERT_TRUE(m.DB->exec("DROP TABLE station_pairing"));
  ASSERT_TRUE(m.InitDB(path(dir, "other.zdb")));
  ASSERT_TRUE(m.InitDB(path(dir, "old.zdb")));
  auto made = m.Pairing.current();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Key.size(), kEventKeyBytes);
}

TEST(EventKey, ChangesAreStoredAndPublished) {
  test::TempDir dir;
  Model m;
  ASSERT_TRUE(m.InitDB(path(dir, "event.zdb")));
  const std::string first = m.Pairing.current()->Key;

  auto renewed = RenewEventKey(m);
  ASSERT_TRUE(renewed) << renewed.error().message;
  EXPECT_NE(renewed->Key, first);
  EXPECT_EQ(m.Pairing.current()->Key, renewed->Key);

  const std::string hostKey(kEventKeyBytes, 'k');
  ASSERT_TRUE(TakeHostKey(m, hostKey, 18810));
  EXPECT_FALSE(TakeHostKey(m, "short", 18810));
  ASSERT_TRUE(SetPairingRequired(m, false));
  auto now = m.Pairing.current();
  EXPECT_EQ(now->Key, hostKey);
  EXPECT_TRUE(now->Taken);
  EXPECT_EQ(now->HostTlsPort, 18810);
  EXPECT_FALSE(now->Required);

  // As stored: the same after the file is opened again.
  ASSERT_TRUE(m.CloseDB());
  ASSERT_TRUE(m.InitDB(path(dir, "event.zdb")));
  auto reopened = m.Pairing.current();
  EXPECT_EQ(reopened->Key, hostKey);
  EXPECT_TRUE(reopened->Taken);
  EXPECT_EQ(reopened->HostTlsPort, 18810);
  EXPECT_FALSE(reopened->Required);

  // A new key made here is no longer a host's.
  ASSERT_TRUE(RenewEventKey(m));
  EXPECT_FALSE(m.Pairing.current()->Taken);
  EXPECT_EQ(m.Pairing.current()->HostTlsPort, 0);
  EXPECT_FALSE(m.Pairing.current()->Required);
}

}  // namespace
}  // namespace tf
