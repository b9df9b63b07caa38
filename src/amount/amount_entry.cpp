// Amount entry. Only digits, points, Backspace and Enter count at the
// prompt, and there is no way out but an amount that parses.
#include "amount/amount_entry.h"

#include <cstdint>

#include "amount/amount_wording.h"
#include "base/pc_keys.h"
#include "forms/form_screen.h"
#include "forms/form_state.h"
#include "platform/console.h"

namespace {

constexpr unsigned char kPoint = '.';

// Powers of ten up to the tenth, each exact as a double.
constexpr double kPowersOfTen[11] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};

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
    if (text.Empty()) return false;
    uint64_t digits = 0;
    int points = 0;
    int decimals = 0;
    for (int i = 0; i < text.Length(); ++i) {
        if (text[i] == kPoint) {
            ++points;
            continue;
        }
        digits = digits * 10 + (text[i] - '0');
        if (points > 0) ++decimals;
    }
    if (points > 1) return false;
    // At most ten digits: both numbers are exact, so the one division gives
    // the nearest double to the typed decimal, as any correct reader would.
    *amount = static_cast<double>(digits) / kPowersOfTen[decimals];
    return true;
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

void PromptAmount() {
    double amount = 0;
    for (;;) {
        ShowPrompt();
        Text<10> text = ReadAmountText();
        if (ParseAmountText(text, &amount)) break;
        // No message and no bell: the prompt just comes back on a clean row.
        MoveCursor(kAmountPromptColumn, kAmountPromptRow);
        ClearToLineEnd();
        MoveCursor(kAmountPromptColumn, kAmountPromptRow);
    }
    AmountToWords(amount);  // a refusal follows the typed amount on the prompt row
    // Beyond column 80 the move is ignored and the words follow the amount.
    MoveCursor(formState.column, kTypingRow);
    WriteText(formState.amountWords);
}
