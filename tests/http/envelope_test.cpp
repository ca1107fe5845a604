/*
 * Builds success and failure envelopes and compares their JSON text, in which the keys are sorted
 * by byte value whatever the order of the set calls.
 */
#include "http/envelope.h"

#include <gtest/gtest.h>

namespace tf::http {
namespace {

TEST(Envelope, KeysInAscendingByteOrder) {
  EXPECT_EQ(Envelope::failure("x").json(), R"({"Err":"x","Result":false})");
  auto e = Envelope::ok()
               .set("settings", "s")
               .setJson("IpInfo", "null")
               .setInt("readRowNum", 3)
               .set("Url", "u")
               .set("Data", true);
  // Upper-case letters sort before lower-case ones.
  EXPECT_EQ(e.json(),
            R"({"Data":true,"IpInfo":null,"Result":true,"Url":"u","readRowNum":3,"settings":"s"})");
}

}  // namespace
}  // namespace tf::http
