// Rows 12 and 13 on a form with boxes: the paper's line and the next box,
// the boxes of the line over their columns with the current one
// highlighted; the help screen's line for them; F1 and back.
#include "forms/field_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "field_layout.h"
#include "forms/form_fields.h"
#include "forms/form_state.h"
#include "scenario.h"

namespace {

std::string Blanks(int count) {
    return std::string(static_cast<size_t>(count), ' ');
}

// Two boxes on line 1 and one on line 3.
void UseBoxes() {
    // PAYEE covers columns 5 to 12, SUM 20 to 22 and the long name 60 to 69. That name has 19
    // characters and its box only 10, so the same fixture also tests the cutting of labels.
    UseFields({Box("PAYEE", 1, 5, 8), Box("SUM", 1, 20, 3, FieldKind::kFigures),
               Box("SIGNATURE-OF-DRAWER", 3, 60, 10)});
}

void TypeAndStop(const std::vector<int>& keys) {
    // The script holds no answer that ends the form, so the program stops when it asks for a key
    // beyond the last one, and the screen can be read as the typing left it.
    EXPECT_EQ(RunScripted(FormWithoutCopy() + keys), kScriptedKeysExhausted);
}

TEST(FieldRows, PaperLineNextBoxAndTheLinesBoxes) {
    struct RowsCase {
        const char* name;
        std::vector<int> keys;
        std::string row12, row13;
        int highlighted;  // first column of the box in the highlight; 0 for none
    };
    // Label positions follow the boxes: columns 5 to 12 for PAYEE with its dots, seven blanks for
    // 13 to 19, then SUM from 20.
    const std::string line1 = Blanks(4) + "PAYEE..." + Blanks(7) + "SUM";
    const RowsCase cases[] = {
        {"before the first box", {}, "FORM LINE 1   NEXT: PAYEE line 1 col 5", line1, 0},
        {"in a box, the next is the one after it", Keys({kKeyTab, "JO"}),
         "FORM LINE 1   NEXT: SUM line 1 col 20", line1, 5},
        {"past the line's boxes, the next line's", Keys({kKeyTab, kKeyTab, "12", F(2)}),
         "FORM LINE 1   NEXT: SIGNATURE-OF-DRAWER line 3 col 60", line1, 0},
        {"a line without boxes leaves row 13 empty", Keys({kKeyEnter}),
         "FORM LINE 2   NEXT: SIGNATURE-OF-DRAWER line 3 col 60", "", 0},
        {"after the last box only the line; a name cut to the width",
         Keys({kKeyEnter, kKeyTab, "X"}), "FORM LINE 3", Blanks(59) + "SIGNATURE-", 60},
        {"backspace across a box's start moves the highlight",
         Keys({kKeyTab, "A", kKeyBackspace, kKeyBackspace}),
         "FORM LINE 1   NEXT: PAYEE line 1 col 5", line1, 0},
        {"esc in mid-line leaves both rows", Keys({kKeyTab, "A", kKeyEsc}),
         "FORM LINE 1   NEXT: SUM line 1 col 20", line1, 5},
    };
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetScenario();
        UseBoxes();
        TypeAndStop(c.keys);
        EXPECT_EQ(ScreenRow(12), c.row12);
        EXPECT_EQ(ScreenRow(13), c.row13);
        for (int i = 0; i < formLayout.fieldCount; ++i) {
            const FormField& field = formLayout.fields[i];
            if (field.line != PaperLine()) continue;
            // Box columns count from 1, so a highlighted value of 0 matches none of them and
            // expects 7 for the whole line. Checking the first and the last column shows that the
            // highlight reaches both ends of the box.
            uint8_t expected = field.column == c.highlighted ? 14 : 7;
            EXPECT_EQ(AttributeAt(field.column, 13), expected) << field.name.View();
            EXPECT_EQ(AttributeAt(field.column + field.width - 1, 13), expected);
        }
        EXPECT_EQ(AttributeAt(1, 12), 14);
    }
}

TEST(FieldRows, NothingShowsWithoutBoxes) {
    ResetScenario();
    TypeAndStop(Keys({"AB", kKeyEnter, "C"}));
    EXPECT_EQ(ScreenRow(12), "");
    EXPECT_EQ(ScreenRow(13), "");
}

TEST(FieldRows, HelpNamesTabAndCtrlDAndTheWayBackRedrawsTheRows) {
    ResetScenario();
    UseBoxes();
    TypeAndStop(Keys({kKeyTab, "J", F(1)}));
    const std::string help = "   <Tab> goes to the next box; <CtrlD> types today's date.";
    const std::string frame(1, static_cast<char>(186));
    // Frame, one blank, the help text padded to 77 and the closing frame make 80 columns. The
    // text's own three leading blanks put its first word in column 6.
    EXPECT_EQ(ScreenRow(19),
              frame + " " + help + Blanks(77 - static_cast<int>(help.size())) + frame)
        << "from column 3, as the other lines";
    ResetScenario();
    UseBoxes();
    // The x only closes the help screen: row 16 afterwards holds J alone, in column 5 where Tab
    // had put it, and the two rows show the state from before F1.
    TypeAndStop(Keys({kKeyTab, "J", F(1), "x"}));
    EXPECT_EQ(ScreenRow(12), "FORM LINE 1   NEXT: SUM line 1 col 20");
    EXPECT_EQ(ScreenRow(13), Blanks(4) + "PAYEE..." + Blanks(7) + "SUM");
    EXPECT_EQ(AttributeAt(5, 13), 14);
    EXPECT_EQ(ScreenRow(16), Blanks(4) + "J");
}

TEST(FieldRows, TheHelpLineIsEmptyWithoutBoxes) {
    ResetScenario();
    TypeAndStop(Keys({F(1)}));
    EXPECT_EQ(ScreenRow(19), std::string(1, static_cast<char>(186)) + Blanks(78) +
                                 std::string(1, static_cast<char>(186)));
}

TEST(FieldLabel, NameThenDotsCutToTheWidth) {
    // Four letters in a width of 8 leave four dots; at width 4 nothing is left to fill, and at
    // width 2 the name loses its end.
    EXPECT_EQ(FieldLabel(Box("DATE", 1, 1, 8)).View(), "DATE....");
    EXPECT_EQ(FieldLabel(Box("DATE", 1, 1, 4)).View(), "DATE");
    EXPECT_EQ(FieldLabel(Box("DATE", 1, 1, 2)).View(), "DA");
}

}  // namespace
