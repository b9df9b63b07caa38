// Amounts and dates in boxes, the way banks ask for them: words filled up
// to the box's end, figures and dates right against it. What does not fit
// is refused as the amount's own refusals are, and nothing is typed.
#include "typing/box_entries.h"

#include <clocale>
#include <cstdio>

#include "amount/amount_entry.h"
#include "amount/amount_wording.h"
#include "forms/form_fields.h"
#include "forms/form_screen.h"
#include "forms/form_state.h"
#include "platform/console.h"
#include "typing/line_editor_steps.h"

std::time_t (*readWallClock)() = [] { return std::time(nullptr); };

namespace {

bool IsAmountBox(const FormField* field) {
    return field != nullptr &&
           (field->kind == FieldKind::kWords || field->kind == FieldKind::kFigures);
}

// The refusal of a text that does not fit, at the cursor, and nothing typed.
void InsertFitted(const BoxText& fitted) {
    if (!fitted.refusal.Empty()) {
        RefuseAmount(fitted.refusal.View());
        InsertText({});
        return;
    }
    InsertText(fitted.text);
}

}  // namespace

BoxText FitToBox(const Text255& text, const FormField& field, int column, bool rightAligned,
                 unsigned char fill) {
    BoxText fitted;
    int room = FieldEnd(field) - column + 1;
    if (text.Length() > room) {
        char message[40];
        std::snprintf(message, sizeof message, "NEEDS %d COLUMNS, FIELD HAS %d", text.Length(),
                      room < 0 ? 0 : room);
        fitted.refusal = message;
        return fitted;
    }
    unsigned char padding = fill != 0 ? fill : ' ';
    if (rightAligned) {
        for (int i = text.Length(); i < room; ++i)
            fitted.text.Append(padding);
    }
    fitted.text.Append(text);
    if (!rightAligned && fill != 0) {
        while (fitted.text.Length() < room)
            fitted.text.Append(fill);
    }
    return fitted;
}

Text255 WordsWithSuffix(const Text<80>& words) {
    Text255 text;
    text.Append(words);
    if (!words.Empty() && !formLayout.wordsSuffix.Empty()) {
        text.Append(' ');
        text.Append(formLayout.wordsSuffix);
    }
    return text;
}

Text<80> TodaysDate() {
    std::time_t now = readWallClock();
    std::tm local{};
    localtime_r(&now, &local);
    char format[Text<80>::kCapacity + 1] = {};
    formLayout.dateFormat.View().copy(format, sizeof format - 1);
    char date[Text<80>::kCapacity + 1];
    // The settings reader has tried the format on a sample date in the C
    // locale: its dates fit, and one that would not comes out empty. The
    // user's locale would name months in other words and other bytes.
    size_t length = 0;
    if (locale_t c = newlocale(LC_ALL_MASK, "C", nullptr); c != nullptr) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"  // the format is the user's setting
        length = strftime_l(date, sizeof date, format, &local, c);
#pragma GCC diagnostic pop
        freelocale(c);
    }
    return std::string_view(date, length);
}

void InsertAmount() {
    const FormField* field = FieldUnderCursor();
    MoveCursor(kAmountPromptColumn, kAmountPromptRow);
    if (!IsAmountBox(field)) {
        PromptAmount();
        InsertText(WordsWithSuffix(formState.amountWords));
        return;
    }
    // The page's amount, when there is one, goes into its other box unasked.
    double amount = formState.amountRemembered ? formState.rememberedAmount : AskForAmount();
    if (!WordAmount(amount)) {
        InsertText({});
        return;
    }
    if (field->kind == FieldKind::kWords) {
        InsertFitted(FitToBox(WordsWithSuffix(formState.amountWords), *field, formState.column,
                              false, formLayout.fill));
    } else {
        Text255 figures;
        figures.Append(AmountFigures(amount, formLayout.grouping));
        InsertFitted(FitToBox(figures, *field, formState.column, true, formLayout.fill));
    }
}

void InsertDate() {
    if (!FormHasFields()) return;
    Text255 date;
    date.Append(TodaysDate());
    const FormField* field = FieldUnderCursor();
    if (field == nullptr || field->kind != FieldKind::kDate) {
        InsertText(date);
        return;
    }
    MoveCursor(kAmountPromptColumn, kAmountPromptRow);
    InsertFitted(FitToBox(date, *field, formState.column, true, 0));
}
