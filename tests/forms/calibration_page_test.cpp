// The alignment page with boxes: each box as [NAME...] over its columns on
// its line, instead of the line's number; on a ruler line over the ruler.
#include "forms/calibration_page.h"

#include <gtest/gtest.h>

#include <string>

#include "field_layout.h"
#include "scenario.h"

namespace {

std::string Blanks(int count) {
    return std::string(static_cast<size_t>(count), ' ');
}

TEST(CalibrationPageWithBoxes, EachBoxOverItsColumns) {
    ResetScenario();
    UseFields({Box("DATE", 2, 61, 10), Box("A", 2, 5, 1), Box("BB", 2, 8, 2),
               Box("LONGNAME", 2, 20, 6), Box("PAYEE", 7, 10, 12), Box("END", 8, 78, 3)});
    std::string ruler(CalibrationLine(1).View());
    const std::pair<int, std::string> cases[] = {
        {2, Blanks(4) + "[" + Blanks(2) + "[]" + Blanks(10) + "[LONG]" + Blanks(35) + "[DATE....]"},
        {3, "03"},
        {7, ruler.substr(0, 9) + "[PAYEE.....]" + ruler.substr(21)},
        {8, Blanks(77) + "[E]"},
        {13, ruler},
    };
    for (const auto& [line, text] : cases)
        EXPECT_EQ(CalibrationLine(line).View(), text) << "line " << line;
}

}  // namespace
