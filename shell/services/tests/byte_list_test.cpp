/*
 * Checks that bytesFromJson accepts only arrays of integers from 0 to 255, and that bytesToJson
 * maps them back, with std::nullopt becoming JSON null.
 */
#include "byte_list.hpp"

#include <gtest/gtest.h>

using namespace norvex::services;
using nlohmann::json;

TEST(ByteList, ByteValuesRoundTripThroughJson) {
  auto bytes = bytesFromJson(json::parse("[0, 1, 127, 255]"));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{0, 1, 127, 255}));
  EXPECT_EQ(bytesToJson(*bytes), json::parse("[0, 1, 127, 255]"));
  EXPECT_EQ(bytesToJson(std::nullopt), json(nullptr));
  EXPECT_TRUE(bytesFromJson(json::array())->empty());
}

TEST(ByteList, AnythingButAListOfBytesIsRefusedNamingTheElement) {
  for (const char* text :
       {"null", "\"abc\"", "{}", "12", "[256]", "[-1]", "[1.5]", "[\"1\"]", "[true]", "[[1]]", "[1, 2, 1000]"}) {
    auto bytes = bytesFromJson(json::parse(text));
    EXPECT_FALSE(bytes) << text;
  }
  // The index in the error is zero-based: 1000 is element 2 of [1, 2, 1000].
  EXPECT_NE(bytesFromJson(json::parse("[1, 2, 1000]")).error().message.find("element 2"), std::string::npos);
}
