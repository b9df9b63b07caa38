// Amount texts typed at the Ctrl-N prompt, and raw doubles handed to the
// wording: the words always read back to the amount's dollars and cents by
// the third-decimal rule, everything out of range is refused, and the lakh
// wording and both groupings' figures agree with them.
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../amount/amount_reader.h"
#include "amount/amount_wording.h"
#include "forms/form_state.h"
#include "scenario.h"

namespace {

// The words must be those of amount, or empty with a refusal when it is out of range.
void CheckWording(double amount, std::string_view words, bool refused) {
    if (amount > kLargestAmount || amount < kSmallestAmount) {
        if (!refused || !words.empty()) std::abort();
        return;
    }
    ReadAmount read;
    ReadAmount expected = ExpectedCents(amount);
    if (refused || !ReadChequeWords(words, &read)) std::abort();
    if (read.dollars != expected.dollars || read.cents != expected.cents) std::abort();
}

// The first bytes as a double, straight into AmountToWords.
void FuzzDouble(const uint8_t* data, size_t size) {
    if (size < sizeof(double)) return;
    double amount;
    std::memcpy(&amount, data, sizeof amount);
    if (std::isnan(amount)) return;  // typed texts never give one
    AmountWording wording = AmountToWords(amount);
    CheckWording(amount, wording.words.View(), !wording.refusal.empty());
    // In lakhs: the same refusals, the same words below a lakh, and figures
    // that are the formatted amount with its commas taken out.
    AmountWording lakh = AmountToWords(amount, AmountGrouping::kLakh);
    if (lakh.refusal != wording.refusal) std::abort();
    if (amount < 100000 && lakh.words.View() != wording.words.View()) std::abort();
    for (AmountGrouping grouping : {AmountGrouping::kThousands, AmountGrouping::kLakh}) {
        std::string figures(AmountFigures(amount, grouping).View());
        std::erase(figures, ',');
        std::string formatted(FormatAmount(amount).View());
        formatted.erase(0, formatted.find_first_not_of(' '));
        if (figures != formatted) std::abort();
    }
}

// Up to ten bytes as an amount text typed at the prompt through the whole program.
void FuzzTypedText(const uint8_t* data, size_t size) {
    static const char kAccepted[] = "0123456789.";
    std::string text;
    for (size_t i = 0; i < size && text.size() < 10; ++i)
        text.push_back(kAccepted[data[i] % 11]);
    std::vector<int> keys = FormWithoutCopy() + Keys({kKeyCtrlN, text.c_str()});
    if (text.size() < 10) keys.push_back(kKeyEnter);
    bool parses = !text.empty() && text.find('.') == text.rfind('.');
    if (!parses) keys = keys + Keys({"1", kKeyEnter});  // asked again: a dollar ends it
    keys = keys + Keys({kKeyEnter, kKeyEsc, 'N'});
    ResetScenario();
    if (RunScripted(keys) != 0) std::abort();
    std::string printed = PrintedBytes();
    bool refused = printed == "\n";
    std::string words = refused ? "" : printed.substr(0, printed.size() - 2);
    if (!refused && printed.substr(printed.size() - 2) != "\r\n") std::abort();
    CheckWording(parses ? std::strtod(text.c_str(), nullptr) : 1.0, words, refused);
    if (refused && (scripted.bells != 1 || scripted.waits.back() != 600)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_NUMERIC, "C");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDouble(data, size);
    FuzzTypedText(data, size);
    return 0;
}
