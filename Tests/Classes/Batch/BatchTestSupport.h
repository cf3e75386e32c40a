#pragma once

#include "Application/UserStories/Batch/VXSolvaneBatchProcessingController.h"

#include "FileManager.h"
#include "Modal/Alert.h"
#include "Modal/PanelButton.h"
#include "RunLoop.h"
#include "TestPaths.h"
#include "UITestEnvironment.h"
#include "VXBatchOptions.h"
#include "VXCoreStorage.h"
#include "VXHistoryManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// A batch run test: presets and history in a private folder, an output folder, the
// conflict question answered from a list, and a run driven on the main run loop until its
// completion arrives.
class BatchEngineTest : public UITestEnvironment {
protected:
    struct Ended {
        std::string source;
        int64_t index;
        bool success;
        std::optional<VXBatchError> error;
    };
    struct Run {
        std::vector<std::pair<std::string, std::string>> starts;
        std::vector<Ended> ends;
        std::vector<bool> completions;
    };
    struct Answer {
        int button;               // index of the button pressed
        bool applyToAll = false;  // tick the check box first
    };

    void SetUp() override
    {
        UITestEnvironment::SetUp();
        root = base::FileManager::makeTemporaryDirectory("solvane-batch-");
        VXCoreStorage::setContainerDirectory(root + "/Container");
        VXHistoryManager::setHistoryRootDirectory(root + "/History");
        outFolder = root + "/out";
        base::FileManager::createDirectory(outFolder, true);
        options = VXBatchOptions::create();
        options->setChooseFolder(true);
        options->setOutputFolderPath(outFolder);
        engine = VXSolvaneBatchProcessingController::create();
        ui::Alert::setTestResponder([this](const ui::Alert& alert) {
            std::vector<std::string> buttons;
            for (const auto& b : alert.buttons())
                buttons.push_back(b->title());
            alerts.push_back({ alert.messageText(), buttons, alert.showsSuppressionButton() });
            if (answers.empty())
                return -1; // no answer: the alert is dismissed
            Answer a = answers.front();
            answers.pop_front();
            if (a.applyToAll)
                const_cast<ui::Alert&>(alert).suppressionButton()->setState(ui::ControlState::On);
            return a.button;
        });
    }

    void TearDown() override
    {
        ui::Alert::setTestResponder({});
        engine.reset();
        VXCoreStorage::setContainerDirectory({});
        VXHistoryManager::setHistoryRootDirectory({});
        base::FileManager::removeItem(root);
        UITestEnvironment::TearDown();
    }

    static std::string photo(const std::string& name) { return testpaths::testdata(name); }

    // A copy of a test image at path (for runs that write beside their sources).
    static std::string copyTo(const std::string& testdataName, const std::string& path)
    {
        EXPECT_TRUE(base::FileManager::copyItem(photo(testdataName), path));
        return path;
    }

    // Runs the engine over urls and waits on the main run loop until the run completes.
    // stopAfterFailure: what the end callback answers for a failed image.
    Run run(const std::vector<std::string>& urls, bool stopAfterFailure = false,
            std::function<void()> onStart = {})
    {
        Run r;
        std::mutex startMutex;
        engine->setImageUrls(urls);
        engine->setBatchOptions(options);
        engine->processImagesWithImageStartProcessBlock(
            [&](const std::string& source, const std::string& destination) {
                std::lock_guard lock(startMutex);
                r.starts.emplace_back(source, destination);
                if (onStart)
                    onStart();
            },
            [&](const std::string& source, int64_t index, bool success, const std::optional<VXBatchError>& error,
                bool* stop) {
                EXPECT_TRUE(base::RunLoop::main().isMainThread());
                r.ends.push_back({ source, index, success, error });
                if (!success && stopAfterFailure)
                    *stop = true;
            },
            [&](bool finished) {
                EXPECT_TRUE(base::RunLoop::main().isMainThread());
                r.completions.push_back(finished);
                base::RunLoop::main().stop();
            });
        // Guards against a run that never completes; a normal run takes well under a second.
        std::mutex m;
        std::condition_variable cv;
        bool done = false, timedOut = false;
        std::thread watchdog([&] {
            std::unique_lock lock(m);
            if (!cv.wait_for(lock, std::chrono::seconds(120), [&] { return done; })) {
                timedOut = true;
                base::RunLoop::main().stop();
            }
        });
        base::RunLoop::main().run();
        {
            std::lock_guard lock(m);
            done = true;
        }
        cv.notify_all();
        watchdog.join();
        EXPECT_FALSE(timedOut) << "the run never completed";
        // Late reports of the run (a second completion after a cancel) would arrive here.
        base::RunLoop::main().runUntilIdle();
        return r;
    }

    struct RecordedAlert {
        std::string message;
        std::vector<std::string> buttons;
        bool suppression;
    };

    std::string root;
    std::string outFolder;
    std::shared_ptr<VXBatchOptions> options;
    std::shared_ptr<VXSolvaneBatchProcessingController> engine;
    std::vector<RecordedAlert> alerts;
    std::deque<Answer> answers;
};
