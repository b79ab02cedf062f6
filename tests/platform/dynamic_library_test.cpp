// Libraries opened when first used: functions found by name, and the error texts for a
// library or a function that is missing.
#include "platform/base/dynamic_library.h"
#include "support/param_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::DynamicLibrary;
using ::testing::StartsWith;

struct Case {
    const char* name;
    const char* soname;
    std::vector<const char*> functions;
    std::string error; // the error's beginning; empty: loaded
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class DynamicLibraryCases : public ::testing::TestWithParam<Case> {};

TEST_P(DynamicLibraryCases, BindsEveryFunctionOrSaysWhatIsMissing) {
    const Case& c = GetParam();
    DynamicLibrary library(c.soname, "libm");
    std::vector<double (*)(double)> bound(c.functions.size());
    for (std::size_t i = 0; i < c.functions.size(); ++i)
        library.bind(bound[i], c.functions[i]);
    EXPECT_EQ(library.loaded(), c.error.empty());
    EXPECT_THAT(library.error(), StartsWith(c.error));
    if (c.error.empty()) {
        ASSERT_NE(bound[0], nullptr);
        EXPECT_DOUBLE_EQ(bound[0](0.0), 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, DynamicLibraryCases,
    ::testing::Values(Case{"everyFunction", "libm.so.6", {"cos", "sqrt"}, ""},
                      // The first missing function is named, whatever is bound after it.
                      Case{"missingFunctions",
                           "libm.so.6",
                           {"cos", "velmora_none", "sqrt", "velmora_other"},
                           "libm has no velmora_none"},
                      Case{"missingLibrary",
                           "libvelmora-none.so.0",
                           {"cos"},
                           "libm could not be loaded: libvelmora-none.so.0: "}),
    velmora_test::PrintedName());

} // namespace
