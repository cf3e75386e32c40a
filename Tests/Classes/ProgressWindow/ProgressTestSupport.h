#pragma once

#include "Application/UserStories/ProgressWindow/VXProgressBarProtocol.h"

#include "Clock.h"
#include "RunLoop.h"
#include "VXSLocalization.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// A manual clock, an empty run loop and German texts from a private folder.
class ProgressTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        base::Clock::setShared(clock);
        base::RunLoop::main().removeAllWork();
        char pattern[] = "/tmp/vxprogress-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        std::filesystem::create_directories(folder + "/de.lproj");
        std::ofstream(folder + "/de.lproj/Localizable.strings")
            << "\"Loading...\" = \"Wird geladen...\";\n\"Merging...\" = \"Zusammenfügen...\";\n";
        VXSLocalization::setResourcePath(folder);
        VXSLocalization::setPreferredLanguage("de");
    }
    void TearDown() override
    {
        base::RunLoop::main().removeAllWork();
        base::Clock::setShared(nullptr);
        VXSLocalization::setResourcePath("");
        VXSLocalization::setPreferredLanguage("");
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>(10.0);
    std::string folder;
};

// A background bar that writes down what it is told.
class RecordingBar : public VXProgressBarProtocol {
public:
    void startProgress() override { events.push_back("start"); }
    void stopProgress() override { events.push_back("stop"); }
    double progress() const override { return value; }
    void setProgress(double progress) override
    {
        value = progress;
        ++setCount;
        events.push_back("set " + std::to_string(progress));
    }

    double value = 0;
    std::atomic<int> setCount { 0 };
    std::vector<std::string> events;
};
