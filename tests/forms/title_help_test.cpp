// The title screen's picture and its hold, the help screen's picture and
// the keys that close it, and the frame drawn for both.
#include "forms/title_help_screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/form_state.h"
#include "golden_screen.h"
#include "scenario.h"

namespace {

// The screen as it stood when the first Wait began: the title during its hold.
std::string pictureAtFirstWait;

void RecordingWait(int ms) {
    if (pictureAtFirstWait.empty()) pictureAtFirstWait = golden::ScreenPicture();
    scriptedConsoleDevice.wait(ms);
}

// Runs the program on the scripted console, keeping the picture of the first Wait.
int RunRecordingTitle(const std::vector<int>& keys) {
    static ConsoleDevice device;
    device = scriptedConsoleDevice;
    device.wait = RecordingWait;
    pictureAtFirstWait.clear();
    return RunScripted(keys, &device);
}

class TitleAndHelp : public ::testing::Test {
  protected:
    void SetUp() override { ResetScenario(); }
};

TEST_F(TitleAndHelp, TheTitleScreenMatchesTheGolden) {
    EXPECT_EQ(RunRecordingTitle({}), kScriptedKeysExhausted);
    golden::ExpectGoldenScreen(pictureAtFirstWait, "title_screen.txt");
}

TEST_F(TitleAndHelp, TheTitleHoldsFor4100MsAndKeysTypedMeanwhileStayQueued) {
    // 'y' typed during the title answers the copy-file question afterwards.
    EXPECT_EQ(RunScripted({'y'}), kScriptedKeysExhausted);
    ASSERT_FALSE(scripted.waits.empty());
    EXPECT_EQ(scripted.waits[0], 4100);
    EXPECT_EQ(scripted.waitKeyIndex[0], 0u);
    EXPECT_EQ(scripted.clockMs, 4100);
    EXPECT_EQ(GlyphAt(56, 18), 'Y');
    EXPECT_EQ(ScreenRow(19),
              "    Please Enter The Path TO and Name OF the file you wish to create.");
    EXPECT_EQ(ScreenRow(5), "");  // the title has been cleared away
}

TEST_F(TitleAndHelp, TheTitleFrameIsNormalAndTheScreensAfterItHighlighted) {
    for (bool colour : {true, false}) {
        ResetScenario();
        scripted.colour = colour;
        uint8_t highlight = colour ? 14 : 15;
        EXPECT_EQ(RunRecordingTitle({}), kScriptedKeysExhausted);
        std::vector<std::string> lines = golden::SplitLines(pictureAtFirstWait);
        ASSERT_EQ(lines.size(), 51u);
        const std::string& attributes = lines[26 + 2];  // row 3: the frame's top
        EXPECT_EQ(attributes[0], "0123456789ABCDEF"[highlight]) << colour;
        EXPECT_EQ(attributes[3], '7') << colour;
        EXPECT_EQ(AttributeAt(5, 18), highlight) << colour;  // the copy-file question
        EXPECT_EQ(console.attribute, highlight) << colour;
    }
}

TEST_F(TitleAndHelp, TheHelpScreenMatchesTheGolden) {
    EXPECT_EQ(RunScripted(FormWithoutCopy() + Keys({"AB", F(1)})), kScriptedKeysExhausted);
    golden::ExpectGoldenScreen(golden::ScreenPicture(), "help_screen.txt");
}

TEST_F(TitleAndHelp, AnyKeyClosesHelpAndNothingOfItReachesTheLine) {
    struct Case {
        const char* name;
        KeyItem key;
    };
    // Up's scan code is 'H' and F1's is ';': a leftover would be typed.
    const Case cases[] = {
        {"a letter", 'x'}, {"Enter", kKeyEnter},
        {"Esc", kKeyEsc},  {"the up arrow", KeyItem::Extended(72)},
        {"F1", F(1)},      {"Alt-C", Alt('c')},
    };
    for (const Case& c : cases) {
        ResetScenario();
        std::vector<int> keys = FormWithoutCopy() + Keys({"AB", F(1), c.key, "Q"});
        EXPECT_EQ(RunScripted(keys), kScriptedKeysExhausted) << c.name;
        EXPECT_EQ(ScreenRow(16), "ABQ") << c.name;
        EXPECT_EQ(ScreenRow(25).substr(69), "VERS: 2.2") << c.name;
        EXPECT_FALSE(formState.quitRequested) << c.name;
    }
}

TEST_F(TitleAndHelp, DrawBoxAtItsSmallestSizes) {
    struct Case {
        int16_t width, height;
        std::vector<std::string> rows;  // rows 2.. from column 3
    };
    const Case cases[] = {
        {2, 2, {"\xC9\xBB", "\xC8\xBC"}},
        {2, 3, {"\xC9\xBB", "\xBA\xBA", "\xC8\xBC"}},
        {4, 2, {"\xC9\xCD\xCD\xBB", "\xC8\xCD\xCD\xBC"}},
        {3, 3, {"\xC9\xCD\xBB", "\xBA \xBA", "\xC8\xCD\xBC"}},
    };
    for (const Case& c : cases) {
        StartConsoleScenario(ConsoleStart::kConsoleOnly);
        DrawBox(3, 2, c.width, c.height);
        std::string context = std::to_string(c.width) + "x" + std::to_string(c.height);
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(ScreenRow(2 + static_cast<int>(i)), "  " + c.rows[i]) << context;
        EXPECT_EQ(ScreenRow(2 + static_cast<int>(c.rows.size())), "") << context;
    }
}

}  // namespace
