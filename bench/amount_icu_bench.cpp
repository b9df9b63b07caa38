// AmountToWords against ICU's English spellout on the same random amounts,
// in one process: rounds of the two interleaved, medians compared; in
// thousands against "en", in lakhs against "en_IN", and in both the figures
// against ICU's number format of the locale. ICU is
// linked only into this benchmark, and only when it is installed.
#include <benchmark/benchmark.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "amount/amount_wording.h"
#include "random_amounts.h"

namespace {

using Clock = std::chrono::steady_clock;

// ICU's route to the same text: the whole units spelt out, upper-cased in
// English, then " & NN/100".
void IcuWords(icu::RuleBasedNumberFormat& spellout, const icu::Locale& english, int64_t cents,
              icu::UnicodeString& words) {
    words.remove();
    spellout.format(static_cast<int64_t>(cents / 100), words);
    words.toUpper(english);
    words.append(u" & ");
    words.append(static_cast<char16_t>(u'0' + cents / 10 % 10));
    words.append(static_cast<char16_t>(u'0' + cents % 10));
    words.append(u"/100");
}

// ICU's words without its hyphens and commas, as UTF-8.
std::string WithoutHyphensAndCommas(const icu::UnicodeString& words) {
    std::string text;
    words.toUTF8String(text);
    std::erase_if(text, [](char c) { return c == '-' || c == ','; });
    return text;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// ICU's figures of the cents, with two decimals and the locale's grouping.
std::string IcuFigures(icu::NumberFormat& format, int64_t cents) {
    icu::UnicodeString figures;
    format.format(static_cast<double>(cents) / 100.0, figures);
    std::string text;
    figures.toUTF8String(text);
    return text;
}

// Skips the run unless every amount's words (and figures) are ICU's.
bool SameAsIcu(benchmark::State& state, const std::vector<int64_t>& cents, AmountGrouping grouping,
               icu::RuleBasedNumberFormat& spellout, icu::NumberFormat& figures,
               const icu::Locale& english) {
    icu::UnicodeString icuWords;
    for (int64_t c : cents) {
        double amount = AmountOfCents(c);
        AmountWording wording = AmountToWords(amount, grouping);
        IcuWords(spellout, english, c, icuWords);
        std::string icu = WithoutHyphensAndCommas(icuWords);
        std::string ours(wording.words.View());
        std::string icuFigures = IcuFigures(figures, c);
        std::string ourFigures(AmountFigures(amount, grouping).View());
        if (ours != icu || ourFigures != icuFigures) {
            std::string message = "differ for " + std::to_string(c) + " cents: " + ours + " " +
                                  ourFigures + " against ICU's " + icu + " " + icuFigures;
            state.SkipWithError(message.c_str());
            return false;
        }
    }
    return true;
}

// One iteration is one round: all the amounts through AmountToWords, then all
// of them through ICU's spellout in the locale. The counters are the medians
// per call and their ratio.
void WordsAgainstIcu(benchmark::State& state, const char* locale, AmountGrouping grouping) {
    std::vector<int64_t> cents = RandomAmountCents();
    std::vector<double> amounts;
    for (int64_t c : cents)
        amounts.push_back(AmountOfCents(c));

    UErrorCode status = U_ZERO_ERROR;
    auto spellout = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT,
                                                                 icu::Locale(locale), status);
    std::unique_ptr<icu::NumberFormat> figures(
        icu::NumberFormat::createInstance(icu::Locale(locale), status));
    if (U_FAILURE(status)) {
        state.SkipWithError(("ICU: " + std::string(u_errorName(status))).c_str());
        return;
    }
    figures->setMinimumFractionDigits(2);
    figures->setMaximumFractionDigits(2);
    const icu::Locale english("en");
    icu::UnicodeString icuWords;

    // The comparison is only worth timing when both give the same words.
    if (!SameAsIcu(state, cents, grouping, *spellout, *figures, english)) return;

    std::vector<double> ours;
    std::vector<double> theirs;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (double amount : amounts) {
            AmountWording wording = AmountToWords(amount, grouping);
            benchmark::DoNotOptimize(wording);
        }
        Clock::time_point middle = Clock::now();
        for (int64_t c : cents) {
            IcuWords(*spellout, english, c, icuWords);
            benchmark::DoNotOptimize(icuWords);
        }
        Clock::time_point end = Clock::now();
        ours.push_back(std::chrono::duration<double, std::nano>(middle - start).count() /
                       static_cast<double>(amounts.size()));
        theirs.push_back(std::chrono::duration<double, std::nano>(end - middle).count() /
                         static_cast<double>(cents.size()));
    }
    double oursMedian = Median(ours);
    double theirsMedian = Median(theirs);
    state.counters["ours_ns"] = oursMedian;
    state.counters["icu_ns"] = theirsMedian;
    state.counters["icu_over_ours"] = theirsMedian / oursMedian;
}

void BM_AmountToWordsAgainstIcu(benchmark::State& state) {
    WordsAgainstIcu(state, "en", AmountGrouping::kThousands);
}
BENCHMARK(BM_AmountToWordsAgainstIcu)->Unit(benchmark::kMillisecond)->Iterations(31);

void BM_LakhWordsAgainstIcu(benchmark::State& state) {
    WordsAgainstIcu(state, "en_IN", AmountGrouping::kLakh);
}
BENCHMARK(BM_LakhWordsAgainstIcu)->Unit(benchmark::kMillisecond)->Iterations(31);

}  // namespace
