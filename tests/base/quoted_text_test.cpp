// Outside text quoted in messages: what acts on a terminal or hides is
// written \xHH, per byte, in the locale's own decoding.
#include "base/quoted_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "guards.h"

namespace {

// The expectations double the backslash, so where text holds the single byte 0x1B, quoted holds
// the four visible characters \x1B.
struct Case {
    std::string text;
    std::string quoted;
};

void ExpectQuoted(const Case& c) {
    EXPECT_EQ(Quoted(c.text).text, c.quoted) << c.text;
}

TEST(QuotedText, InUtf8ActingAndHidingCharactersAreEscapedPerByte) {
    LocaleGuard locale;
    // An ASSERT, because a failed setlocale leaves the former locale in force and the cases would
    // then be judged by another decoding.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // Two literals need care: "31m" stands apart because a hex escape swallows every hex digit
    // after it, and the one with a NUL gives its length, 3 + 1 + 4 = 8, or the string would end at
    // "nul".
    const Case cases[] = {
        {"/home/ann/cheques.txt", "/home/ann/cheques.txt"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // letters of the locale stay
        {"a\x1B]0;owned\x07z", "a\\x1B]0;owned\\x07z"},            // a title-setting sequence
        {"tab\there\nnew\rret", "tab\\x09here\\x0Anew\\x0Dret"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7F", "del\\x7F"},
        {"c1 \xC2\x9B"
         "31m",
         "c1 \\xC2\\x9B31m"},                                     // a CSI written as a character
        {"\xEF\xBB\xBFname", "\\xEF\\xBB\\xBFname"},              // U+FEFF
        {"pay\xE2\x80\xAEmoc.exe", "pay\\xE2\\x80\\xAEmoc.exe"},  // right-to-left override
        {"zero\xE2\x80\x8Bwidth", "zero\\xE2\\x80\\x8Bwidth"},
        {"iso\xE2\x81\xA6late\xE2\x81\xA9", "iso\\xE2\\x81\\xA6late\\xE2\\x81\\xA9"},
        {"line\xE2\x80\xA8sep", "line\\xE2\\x80\\xA8sep"},
        {"bad \xFF\xC3 end", "bad \\xFF\\xC3 end"},  // bytes that decode to nothing
        {"cut \xE2\x82", "cut \\xE2\\x82"},          // a sequence cut short
        {"raw c1 \x9B", "raw c1 \\x9B"},
    };
    for (const Case& c : cases)
        ExpectQuoted(c);
}

TEST(QuotedText, InTheCLocaleEveryByteOutsideAsciiIsEscaped) {
    LocaleGuard locale;
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    // The same C3 A9 that stays as a letter under UTF-8 is two escapes here, so the result depends
    // on the locale and not on the bytes alone.
    const Case cases[] = {
        {"plain ascii ~!", "plain ascii ~!"},
        {"caf\xC3\xA9", "caf\\xC3\\xA9"},
        {"\x1B[2J", "\\x1B[2J"},
    };
    for (const Case& c : cases)
        ExpectQuoted(c);
}

TEST(QuotedText, WhatDoesNotFitIsCutAtAWholeEscapeOrCharacter) {
    LocaleGuard locale;
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    char out[8];
    // Eight bytes hold seven characters and the NUL: "ab" takes 2, the escape 4 and "c" 1, so "d"
    // is dropped.
    EXPECT_EQ(QuoteText("ab\x1B"
                        "cd",
                        out, sizeof out),
              7U);
    EXPECT_STREQ(out, "ab\\x1Bc");
    // Four characters and a four-character escape make 8, one too many, so no part of the escape
    // is written.
    EXPECT_EQ(QuoteText("abcd\x1B", out, sizeof out), 4U) << "the escape does not fit whole";
    EXPECT_STREQ(out, "abcd");
    EXPECT_EQ(QuoteText("abcde\xE2\x82\xAC", out, sizeof out), 5U) << "nor does the euro sign";
    EXPECT_STREQ(out, "abcde");
    // A buffer of one byte has room for the terminator alone.
    EXPECT_EQ(QuoteText("x", out, 1), 0U);
    EXPECT_STREQ(out, "");
}

}  // namespace
