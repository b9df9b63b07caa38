// How long a held page takes from its end to the scheduler accepting its
// job, against `lp -o document-format=text/plain` of the same text, taken
// in turns in the same run on the same private queue (Generic PDF driver).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "printer_loopback.h"
#include "scenario.h"

namespace {

constexpr int kPageLines = 60;
const std::string kLine = "PAY TO THE ORDER OF ONE HUNDRED TWENTYTHREE & 45/100";

// Sorts its own copy, so the caller's samples stay in the order they were taken. With an even
// count the upper of the two middle values is returned: 40 samples give index 20, the 21st
// smallest. No samples give 0 rather than a read past the end.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_PageJobAcceptedAgainstLp(benchmark::State& state) {
    if (!PrivateCupsd::Available()) {
        state.SkipWithError("cupsd is not installed");
        return;
    }
    // Declared before the scheduler, so it is destroyed after it: the queue's device outlives the
    // scheduler that sends to it.
    LoopbackPrinter printer;
    auto cupsd = std::make_unique<PrivateCupsd>();
    if (!cupsd->Started() || !cupsd->AddPdfQueue("laser", printer.Target())) {
        state.SkipWithError("the private scheduler or the PDF driver is missing");
        return;
    }
    TempFolder folder;
    std::string page = folder.File("page.txt");
    {
        // The inner scope closes the stream, which flushes the whole page to disk before lp reads
        // it.
        std::ofstream text(page);
        for (int i = 0; i < kPageLines; ++i)
            text << kLine << "\r\n";
    }
    ResetScenario();
    // The same paper on every machine, whatever /etc/papersize says.
    setenv("PAPERSIZE", "letter", 1);
    SettingValues values{};
    values.page = true;
    values.formLines = 255;
    PrinterSetting setting = SettingFor("cups:laser");
    setting.page = PageSettingFor(values, true);
    ConfigurePrinter(setting);
    Text255 line(kLine);
    std::vector<double> ours;
    std::vector<double> lp;
    try {
        OpenPrinter();
        for (auto _ : state) {
            for (int i = 0; i < kPageLines; ++i)
                PrintLine(line);
            // The clock starts after the 60 lines have gone through PrintLine, so only the work
            // done in EndPrinterForm is timed.
            auto start = std::chrono::steady_clock::now();
            EndPrinterForm();
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            // Only this time reaches the benchmark's own report; lp's times show up solely in the
            // lp_median_ms counter.
            state.SetIterationTime(took.count());
            ours.push_back(took.count());

            start = std::chrono::steady_clock::now();
            // Runs in every iteration right after the held page, so a drift in the machine's load
            // touches both sets of samples alike. The time includes starting the lp process.
            if (!RunCommand({"lp", "-d", "laser", "-o", "document-format=text/plain", page},
                            10000)) {
                state.SkipWithError("lp failed");
                return;
            }
            took = std::chrono::steady_clock::now() - start;
            lp.push_back(took.count());
        }
    } catch (const ProgramEnd& end) {
        state.SkipWithError(("the printer failed with " + std::to_string(end.status)).c_str());
        return;
    }
    // The samples are in seconds: a median of 0.012 is shown as 12 ms.
    state.counters["penwick_median_ms"] = Median(ours) * 1000;
    state.counters["lp_median_ms"] = Median(lp) * 1000;
}
BENCHMARK(BM_PageJobAcceptedAgainstLp)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

}  // namespace
