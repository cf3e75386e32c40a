#include "../Document/DocumentTestSupport.h"

#include "Application.h"
#include "Application/UserStories/EmailCollector/VXEmailCollectorWindow.h"
#include "Common/QWCommon.h"
#include "Common/VXRateWindow.h"
#include "Controls/TextField.h"
#include "DispatchQueue.h"
#include "Modal/ModalSession.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

class VXEmailCollectorTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        VXEmailCollectorWindow::resetShowValidationForTesting();
    }
    void TearDown() override
    {
        VXEmailCollectorWindow::setSubscriber({});
        VXEmailCollectorWindow::resetShowValidationForTesting();
        DocumentTest::TearDown();
    }
    std::shared_ptr<ui::Window> parentWindow()
    {
        auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 800, 600 });
        window->makeKeyAndOrderFront();
        return window;
    }
};

// Nothing opens either window on its own: the hooks after an export, a share preparation
// and the launch leave every window as it was, and only the run count is kept.
TEST_F(VXEmailCollectorTest, HooksOpenNothingAndTheRunCountIsKept)
{
    auto parent = parentWindow();
    const auto before = ui::Application::shared()->windows().size();
    for (int run = 0; run < 5; ++run) {
        VXRateWindow::runWindowIfNeeded();
        VXEmailCollectorWindow::handleApplicationLaunch();
        VXEmailCollectorWindow::showIfNeededInWindow(parent);
        base::RunLoop::main().runUntilIdle();
    }
    EXPECT_EQ(ui::Application::shared()->windows().size(), before);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(VXEmailCollectorWindow::emailCollectorAppRunCount(), 0);
    VXEmailCollectorWindow::setEmailCollectorAppRunCount(3);
    EXPECT_EQ(VXEmailCollectorWindow::emailCollectorAppRunCount(), 3);
}

// The prompt run as a modal window: the review button ends it with "went to a page".
TEST_F(VXEmailCollectorTest, RatingPromptAnswersByItsButtons)
{
    std::vector<std::string> opened;
    QWCommon::setLinkOpener([&](const std::string& url) { opened.push_back(url); });
    base::UserDefaults::standard().setString("https://solvane.example/review", VXRateWindow::kReviewPageURLKey);
    for (bool review : { true, false }) {
        ui::ModalSession::setRunner([review](const ui::WindowPtr& window, const std::function<bool()>& done) {
            auto rate = std::dynamic_pointer_cast<VXRateWindow>(window);
            ASSERT_TRUE(rate);
            EXPECT_NE(rate->thanksForUsingTextField()->stringValue().find("Solvane"), std::string::npos);
            if (review)
                rate->review();
            else
                rate->cancel();
            EXPECT_TRUE(done());
        });
        EXPECT_EQ(VXRateWindow::runWindow(), review);
    }
    ui::ModalSession::setRunner(nullptr);
    QWCommon::setLinkOpener({});
    EXPECT_EQ(opened, (std::vector<std::string> { "https://solvane.example/review" }));
}

struct SignUpCase {
    const char* name;
    std::string typedName;
    std::string typedEmail;
    int serviceCode; // 0: succeeds
    std::string alert; // expected alert message, empty for none
    std::string sentEmail;
};

class VXSignUpTest : public VXEmailCollectorTest, public ::testing::WithParamInterface<SignUpCase> { };

TEST_P(VXSignUpTest, ValidatesSendsAndReports)
{
    const auto& row = GetParam();
    std::vector<std::string> sent;
    VXEmailCollectorWindow::setSubscriber([&](const std::string&, const std::string& email, const std::string& url,
                                              const std::function<void(bool, int)>& done) {
        EXPECT_EQ(url, "monochrome-preset-pack");
        sent.push_back(email);
        done(row.serviceCode == 0, row.serviceCode);
    });
    auto overlay = VXEmailCollectorWindow::showEmailCollectorInWindow(parentWindow());
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->progressView()->isHidden());
    overlay->nameTextField()->setStringValue(row.typedName);
    overlay->emailTextField()->setStringValue(row.typedEmail);
    overlay->getPresetsButtonDidClick();
    ASSERT_TRUE(waitFor([&] { return !alerts.empty() || overlay->successView()->superview(); }, 10)) << row.name;
    if (row.alert.empty()) {
        EXPECT_TRUE(alerts.empty());
        auto form = overlay->emailCollectorView();
        EXPECT_TRUE(!form || !form->superview()) << "the form gave way to the thanks";
    } else {
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, row.alert);
    }
    EXPECT_EQ(sent, row.sentEmail.empty() ? std::vector<std::string> {} : std::vector<std::string> { row.sentEmail });
    EXPECT_TRUE(overlay->progressView()->isHidden());
    overlay->close();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VXSignUpTest,
    ::testing::Values(
        SignUpCase { "PunctuationName", " .,!? ", "a@b.org", 0, "We think there is an error in the name field.", "" },
        SignUpCase { "BadAddress", "Ann", "ann at example", 0,
                     "We think your email format is incorrect. Please double check it.", "" },
        SignUpCase { "TrimmedAndSent", "A", "  ann@example.org \n", 0, "", "ann@example.org" },
        SignUpCase { "DomainRefused", "Ann", "ann@example.org", 2, "Your email domain was not recognized.",
                     "ann@example.org" },
        SignUpCase { "Code4IsOffline", "Ann", "ann@example.org", 4, "Internet connection is required.", "ann@example.org" },
        SignUpCase { "Code10IsOffline", "Ann", "ann@example.org", 10, "Internet connection is required.",
                     "ann@example.org" }),
    [](const auto& info) { return std::string(info.param.name); });

// Closing the overlay while the sign-up runs loses nothing: the answer still arrives, the
// progress stops, and nothing touches a window that is gone.
TEST_F(VXEmailCollectorTest, ClosingEarlyStillDeliversTheOutcome)
{
    std::function<void(bool, int)> pending;
    std::mutex lock;
    VXEmailCollectorWindow::setSubscriber(
        [&](const std::string&, const std::string&, const std::string&, const std::function<void(bool, int)>& done) {
            std::lock_guard<std::mutex> hold(lock);
            pending = done;
        });
    auto overlay = VXEmailCollectorWindow::showEmailCollectorInWindow(parentWindow());
    overlay->nameTextField()->setStringValue("Ann");
    overlay->emailTextField()->setStringValue("ann@example.org");
    overlay->getPresetsButtonDidClick();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> hold(lock);
        return bool(pending);
    }, 10));
    EXPECT_FALSE(overlay->progressView()->isHidden());
    std::weak_ptr<VXEmailCollectorWindow> weak = overlay;
    overlay->close();
    overlay.reset();
    {
        std::lock_guard<std::mutex> hold(lock);
        pending(false, 3);
    }
    ASSERT_TRUE(waitFor([&] { auto o = weak.lock(); return !o || o->progressView()->isHidden(); }, 10));
    EXPECT_TRUE(alerts.empty()) << "no alert over a closed overlay";
}

// Requests made while the one remote check is queued or running are all answered, once
// each, with the check's answer; later requests are answered at once from the cache.
TEST_F(VXEmailCollectorTest, EveryWaitingShowCheckIsAnswered)
{
    std::mutex lock;
    std::condition_variable released;
    bool go = false;
    std::atomic<int> checks { 0 };
    VXEmailCollectorWindow::setShowCheck([&] {
        ++checks;
        std::unique_lock<std::mutex> hold(lock);
        released.wait(hold, [&] { return go; });
        return true;
    });
    std::atomic<int> answers[3] = { 0, 0, 0 };
    for (int i = 0; i < 3; ++i)
        VXEmailCollectorWindow::remoteEmailCollectorShowValidation([&answers, i](bool canShow) {
            if (canShow)
                ++answers[i];
        });
    {
        std::lock_guard<std::mutex> hold(lock);
        go = true;
    }
    released.notify_all();
    ASSERT_TRUE(waitFor([&] { return answers[0] + answers[1] + answers[2] == 3; }, 10));
    int late = 0;
    VXEmailCollectorWindow::remoteEmailCollectorShowValidation([&](bool canShow) { late += canShow ? 1 : 0; });
    EXPECT_EQ(late, 1) << "answered at once from the cache";
    EXPECT_EQ(checks.load(), 1);
    for (auto& a : answers)
        EXPECT_EQ(a.load(), 1);
}

} // namespace
