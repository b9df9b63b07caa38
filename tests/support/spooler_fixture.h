// A private CUPS scheduler with one raw queue, "impact", whose device is a
// raw TCP printer on loopback; skipped where cupsd is not installed.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "printer_loopback.h"
#include "scenario.h"

class SpoolerFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!PrivateCupsd::Available()) GTEST_SKIP() << "cupsd is not installed";
        cupsd = std::make_unique<PrivateCupsd>();
        ASSERT_TRUE(cupsd->Started()) << cupsd->Problem();
        ASSERT_TRUE(cupsd->AddRawQueue("impact", device.Target())) << cupsd->ErrorLog();
        ResetScenario();
    }

    LoopbackPrinter device;  // outlives the scheduler that feeds it
    std::unique_ptr<PrivateCupsd> cupsd;
};
