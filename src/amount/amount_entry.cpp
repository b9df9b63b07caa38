// Amount entry. Only digits, points, Backspace and Enter count at the
// prompt, and there is no way out but an amount that parses.
#include "amount/amount_entry.h"

#include <charconv>

#include "amount/amount_wording.h"
#include "base/pc_keys.h"
#include "forms/form_screen.h"
#include "forms/form_state.h"
#include "layout/form_layout.h"
#include "platform/console.h"

namespace {

constexpr unsigned char kPoint = '.';
constexpr int kRefusalWaitMs = 600;

bool IsDigit(unsigned char code) {
    return code >= '0' && code <= '9';
}

// The prompt at the start of the cleared amount row.
void ShowPrompt() {
    MoveCursor(kAmountPromptColumn, kAmountPromptRow);
    WriteText("ENTER AMOUNT: ");
}

}  // namespace

bool ParseAmountText(const Text<10>& text, double* amount) {
    int points = 0;
    for (int i = 0; i < text.Length(); ++i) {
        if (text[i] == kPoint) {
            ++points;
        } else if (!IsDigit(text[i])) {
            return false;  // no signs, exponents, inf or nan: only what the prompt takes
        }
    }
    if (text.Empty() || points > 1) return false;
    if (text == ".") {  // a point alone is zero, which the reader refuses
        *amount = 0;
        return true;
    }
    // The nearest double to the typed decimal; "5." and ".5" read whole.
    const char* first = reinterpret_cast<const char*>(text.Data());
    const char* last = first + text.Length();
    auto [end, error] = std::from_chars(first, last, *amount, std::chars_format::fixed);
    return error == std::errc() && end == last;
}

Text<10> ReadAmountText() {
    Text<10> text;
    for (;;) {
        // An extended key comes as 27 and its scan code; the scan code counts
        // like a typed key, so Alt-C (46) types a point.
        unsigned char code = ReadDeviceKey();
        if (code == kBackspace) {
            if (!text.Empty()) {
                WriteChar(kBackspace);
                WriteChar(' ');
                WriteChar(kBackspace);
                text.RemoveLast();
            }
        } else if (code == kPoint || IsDigit(code)) {
            WriteChar(code);
            text.Append(code);
        }
        if (text.Length() == Text<10>::kCapacity || code == kEnter) return text;
    }
}

void RefuseAmount(std::string_view message) {
    WriteChar(kBell);
    WriteText(message);
    WriteLineEnd();
    Wait(kRefusalWaitMs);
}

double AskForAmount() {
    double amount = 0;
    for (;;) {
        ShowPrompt();
        Text<10> text = ReadAmountText();
        if (ParseAmountText(text, &amount)) return amount;
        // No message and no bell: the prompt just comes back on a clean row.
        MoveCursor(kAmountPromptColumn, kAmountPromptRow);
        ClearToLineEnd();
        MoveCursor(kAmountPromptColumn, kAmountPromptRow);
    }
}

bool WordAmount(double amount) {
    AmountWording wording = AmountToWords(amount, formLayout.grouping);
    if (!wording.refusal.empty()) RefuseAmount(wording.refusal);  // after the typed amount
    formState.amountWords = wording.words;
    if (!wording.refusal.empty()) return false;
    // A cheque's two amounts must agree: the page's other boxes take this one.
    formState.amountRemembered = true;
    formState.rememberedAmount = amount;
    return true;
}

void PromptAmount() {
    WordAmount(AskForAmount());
    // Beyond column 80 the move is ignored and the words follow the amount.
    MoveCursor(formState.column, kTypingRow);
    WriteText(formState.amountWords);
}
