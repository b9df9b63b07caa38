// AmountToWords against ICU's English spellout on the same random amounts,
// in one process: rounds of the two interleaved, medians compared. ICU is
// linked only into this benchmark, and only when it is installed.
#include <benchmark/benchmark.h>
#include <unicode/locid.h>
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

// One iteration is one round: all the amounts through AmountToWords, then all
// of them through ICU. The counters are the medians per call and their ratio.
void BM_AmountToWordsAgainstIcu(benchmark::State& state) {
    std::vector<int64_t> cents = RandomAmountCents();
    std::vector<double> amounts;
    for (int64_t c : cents)
        amounts.push_back(AmountOfCents(c));

    UErrorCode status = U_ZERO_ERROR;
    auto spellout = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT,
                                                                 icu::Locale("en"), status);
    if (U_FAILURE(status)) {
        state.SkipWithError(("ICU spellout: " + std::string(u_errorName(status))).c_str());
        return;
    }
    const icu::Locale english("en");
    icu::UnicodeString icuWords;

    // The comparison is only worth timing when both give the same words.
    for (size_t i = 0; i < cents.size(); ++i) {
        AmountWording wording = AmountToWords(amounts[i]);
        IcuWords(*spellout, english, cents[i], icuWords);
        std::string icu = WithoutHyphensAndCommas(icuWords);
        if (wording.words.View() != icu) {
            std::string message = "words differ for " + std::to_string(cents[i]) +
                                  " cents: " + std::string(wording.words.View()) +
                                  " against ICU's " + icu;
            state.SkipWithError(message.c_str());
            return;
        }
    }

    std::vector<double> ours;
    std::vector<double> theirs;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (double amount : amounts) {
            AmountWording wording = AmountToWords(amount);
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
BENCHMARK(BM_AmountToWordsAgainstIcu)->Unit(benchmark::kMillisecond)->Iterations(31);

}  // namespace
