// The message buffer where the first reason given stands.
#include "platform/first_reason.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace {

// SayFirstReason takes a va_list, so the tests need this variadic wrapper. The format attribute
// lets the compiler check the arguments.
__attribute__((format(printf, 3, 4))) void Say(char* reason, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    SayFirstReason(reason, size, format, arguments);
    va_end(arguments);
}

TEST(FirstReason, TheFirstStandsUntilEmptiedAndIsCutToFit) {
    // Twelve bytes hold 11 characters and the terminator, so "inner cause 7" loses its last two.
    char reason[12] = {};
    Say(reason, sizeof reason, "inner %s %d", "cause", 7);
    Say(reason, sizeof reason, "outer");
    EXPECT_STREQ(reason, "inner cause") << "cut to 11 characters, the outer words dropped";
    reason[0] = '\0';
    Say(reason, sizeof reason, "outer");
    EXPECT_STREQ(reason, "outer");
    std::string untouched = "kept";
    // With size 0 not even a terminator may be written; one would empty the string.
    Say(untouched.data(), 0, "nothing fits");
    EXPECT_EQ(untouched, "kept");
}

}  // namespace
