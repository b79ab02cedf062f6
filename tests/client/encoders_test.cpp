#include "client/encoders.h"
#include <gtest/gtest.h>
TEST(X, Y) {
    EXPECT_EQ(client::formEncode("a b"), "a+b");
}
