/*
 * Checks that a Result or Status tests true on success and otherwise carries a message and a kind,
 * whether it comes from an explicit failure or an errno value.
 */
#include "common/result.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

common::Result<int> half(int n) {
    if (n % 2) return common::fail(std::to_string(n) + " is odd", common::ErrorKind::Invalid);
    return n / 2;
}

TEST(Result, CarriesTheValueOrTheReason) {
    const auto even = half(8);
    ASSERT_TRUE(even);
    EXPECT_EQ(*even, 4);

    const auto odd = half(7);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error(), "7 is odd");
    EXPECT_EQ(odd.kind(), common::ErrorKind::Invalid);
}

TEST(Result, MovesAValueThatCannotBeCopied) {
    common::Result<std::unique_ptr<int>> made = std::make_unique<int>(3);
    ASSERT_TRUE(made);
    // Moving the Result lets the dereference give up its value; a unique_ptr cannot be copied out
    // of it.
    std::unique_ptr<int> taken = *std::move(made);
    EXPECT_EQ(*taken, 3);
}

TEST(Result, AStringValueIsNotTakenForAnError) {
    // A failure's reason is text as well, so a plain string must still count as a value.
    common::Result<std::string> text = std::string("fine");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "fine");
}

TEST(Status, SuccessOrTheErrnoReason) {
    const common::Status done;
    EXPECT_TRUE(done);

    // The system's text for the errno follows the caller's message after a colon.
    const common::Status missing = common::failErrno("cannot open /x", ENOENT);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "cannot open /x: No such file or directory");
    EXPECT_EQ(missing.kind(), common::ErrorKind::NotFound);
    EXPECT_EQ(common::Status(common::failErrno("cannot write", EACCES)).kind(),
              common::ErrorKind::PermissionDenied);
}

} // namespace
