#include "Application/UserStories/EmailCollector/VXEmailCollectorWindow.h"

#include "Common/VXButton.h"
#include "Controls/ProgressIndicator.h"
#include "Controls/TextField.h"
#include "DispatchQueue.h"
#include "InterfaceBuilder.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "UserDefaults.h"
#include "VXSLocalization.h"
#include "VXStatistics.h"

#include <atomic>
#include <cctype>
#include <mutex>
#include <vector>

namespace {

class OverlayOwner : public base::Object { };

std::string localized(const std::string& text) { return VXSLocalization::localizedStringForKey(text); }

VXEmailCollectorWindow::Subscriber& subscriber()
{
    static VXEmailCollectorWindow::Subscriber s;
    return s;
}

// The remote show check: its one-at-a-time queue, the cached answer (-1 until the first
// check has finished; it never expires) and the requests waiting for it. The waiting list
// is only touched on the check's queue.
struct ShowValidation {
    std::shared_ptr<base::DispatchQueue> queue;
    std::atomic<int> cached { -1 };
    std::vector<std::function<void(bool)>> waiting;
    bool checkQueued = false;
    std::function<bool()> check;
};

ShowValidation& showValidation()
{
    static ShowValidation v;
    return v;
}

std::shared_ptr<base::DispatchQueue> validationQueue()
{
    static std::once_flag once;
    std::call_once(once, [] {
        showValidation().queue = base::DispatchQueue::createSerial(VXEmailCollectorWindow::kRemoteValidationKey);
    });
    return showValidation().queue;
}

} // namespace

VXEmailCollectorWindow::VXEmailCollectorWindow()
    : VXAbstractOverlayWindow(ui::Rect { 0, 0, 420, 300 })
{
}

void VXEmailCollectorWindow::handleApplicationLaunch() { }

void VXEmailCollectorWindow::showIfNeededInWindow(const ui::WindowPtr&) { }

void VXEmailCollectorWindow::registerInterface()
{
    if (!ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        ui::InterfaceBuilder::registerBuilder(kInterfaceName, &VXEmailCollectorWindow::buildInterface);
}

std::shared_ptr<VXEmailCollectorWindow> VXEmailCollectorWindow::showEmailCollectorInWindow(const ui::WindowPtr& window)
{
    registerInterface();
    auto overlay = overlayWindowFromXib<VXEmailCollectorWindow>(kInterfaceName);
    if (overlay)
        overlay->showInWindow(window);
    return overlay;
}

base::ObjectPtr VXEmailCollectorWindow::buildInterface(base::Object&)
{
    auto window = std::make_shared<VXEmailCollectorWindow>();
    auto content = window->contentView();
    auto form = std::make_shared<ui::View>(content->bounds());
    content->addSubview(form);
    auto title = std::make_shared<ui::TextField>(ui::Rect { 20, 230, 380, 40 });
    title->setEditable(false);
    title->setBezeled(false);
    title->setDrawsBackground(false);
    title->setAlignment(gfx::TextAlignment::Center);
    title->setStringValue(localized("Get a free preset pack"));
    form->addSubview(title);
    auto name = std::make_shared<ui::TextField>(ui::Rect { 40, 180, 340, 26 });
    name->setPlaceholderString(localized("Name"));
    form->addSubview(name);
    auto email = std::make_shared<ui::TextField>(ui::Rect { 40, 140, 340, 26 });
    email->setPlaceholderString(localized("E-mail"));
    form->addSubview(email);
    std::weak_ptr<VXEmailCollectorWindow> weak = window;
    auto get = std::make_shared<VXButton>(ui::Rect { 130, 90, 160, 30 }, localized("Get Presets"));
    get->onAction = [weak](ui::Control&) {
        if (auto w = weak.lock())
            w->getPresetsButtonDidClick();
    };
    form->addSubview(get);
    auto close = std::make_shared<VXButton>(ui::Rect { 370, 270, 40, 24 }, localized("Close"));
    close->onAction = [weak](ui::Control&) {
        if (auto w = weak.lock())
            w->close();
    };
    content->addSubview(close);
    auto progress = std::make_shared<ui::View>(content->bounds());
    auto indicator = std::make_shared<ui::ProgressIndicator>(ui::Rect { 194, 134, 32, 32 });
    progress->addSubview(indicator);
    content->addSubview(progress);

    auto success = std::make_shared<ui::View>(content->bounds());
    auto thanks = std::make_shared<ui::TextField>(ui::Rect { 20, 130, 380, 40 });
    thanks->setEditable(false);
    thanks->setBezeled(false);
    thanks->setDrawsBackground(false);
    thanks->setAlignment(gfx::TextAlignment::Center);
    thanks->setStringValue(localized("Check your inbox: the presets are on their way."));
    success->addSubview(thanks);

    window->m_emailCollectorView = form;
    window->m_nameTextField = name;
    window->m_emailTextField = email;
    window->m_progressView = progress;
    window->m_progressIndicator = indicator;
    window->m_successViewStore = success;
    window->m_successView = success;
    return window;
}

void VXEmailCollectorWindow::awakeFromNib()
{
    if (auto progress = m_progressView.lock())
        progress->setHidden(true);
}

// --- Sign-up

bool VXEmailCollectorWindow::isValidName(const std::string& name)
{
    size_t begin = 0, end = name.size();
    auto alnum = [](char c) { return (c & 0x80) != 0 || std::isalnum(static_cast<unsigned char>(c)); };
    while (begin < end && !alnum(name[begin]))
        ++begin;
    while (end > begin && !alnum(name[end - 1]))
        --end;
    return end > begin;
}

std::string VXEmailCollectorWindow::trimmedEmail(const std::string& email)
{
    size_t begin = email.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    size_t end = email.find_last_not_of(" \t\r\n");
    return email.substr(begin, end - begin + 1);
}

void VXEmailCollectorWindow::setSubscriber(Subscriber s) { subscriber() = std::move(s); }

void VXEmailCollectorWindow::getPresets()
{
    auto nameField = m_nameTextField.lock();
    auto emailField = m_emailTextField.lock();
    if (!nameField || !emailField)
        return;
    const std::string name = nameField->stringValue();
    const std::string email = trimmedEmail(emailField->stringValue());
    bool valid = true;
    if (!isValidName(name)) {
        showAlertForEmailCollectorErrorCode(7);
        valid = false;
    }
    if (valid && !VXNewsletter::validateEmail(email)) {
        showAlertForEmailCollectorErrorCode(5);
        valid = false;
    }
    if (!valid) {
        nameField->setNeedsDisplay(true);
        emailField->setNeedsDisplay(true);
        return;
    }
    if (auto progress = m_progressView.lock())
        progress->setHidden(false);
    if (auto indicator = m_progressIndicator.lock())
        indicator->startAnimation();
    makeFirstResponder(nullptr);

    // The window is held until the answer has been handled: closing the overlay early does
    // not lose the sign-up's outcome.
    auto self = std::static_pointer_cast<VXEmailCollectorWindow>(shared_from_this());
    Subscriber subscribe = subscriber() ? subscriber() : Subscriber(&VXNewsletter::subscribeUserWithName);
    base::DispatchQueue::global()->async([self, subscribe, name, email] {
        subscribe(name, email, kPresetPackURL, [self](bool succeeded, int code) {
            if (succeeded)
                VXStatistics::emailSubscribed();
            base::DispatchQueue::main()->async([self, succeeded, code] {
                if (succeeded)
                    self->showSuccess();
                else if (self->isShown())
                    showAlertForEmailCollectorErrorCode(code);
                else
                    VXLogWarning("the newsletter sign-up failed after its window closed, code ", code);
                self->stopProgress();
            });
        });
    });
}

void VXEmailCollectorWindow::stopProgress()
{
    if (auto progress = m_progressView.lock())
        progress->setHidden(true);
    if (auto indicator = m_progressIndicator.lock())
        indicator->stopAnimation();
}

void VXEmailCollectorWindow::showSuccess()
{
    auto content = contentView();
    auto form = m_emailCollectorView.lock();
    if (!content || !m_successViewStore)
        return;
    m_successViewStore->setFrame(content->bounds());
    if (form)
        content->addSubview(m_successViewStore, ui::View::Place::Below, form);
    else
        content->addSubview(m_successViewStore);
    m_successViewStore->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    if (form)
        form->removeFromSuperview();
}

int VXEmailCollectorWindow::showAlertForEmailCollectorErrorCode(int code)
{
    const std::string checkEmail = "We will send the presets via email, so make sure it is correct.";
    std::string message, informative;
    switch (code) {
    case 2: message = "Your email domain was not recognized."; informative = checkEmail; break;
    case 3: message = "The email was not send. Please try again."; break;
    case 5:
    case 6: message = "We think your email format is incorrect. Please double check it."; informative = checkEmail; break;
    case 7: message = "We think there is an error in the name field."; informative = "Please fix it to get the presets. Thank you."; break;
    case 8: message = "Your email was not recognized."; informative = checkEmail; break;
    case 9:
        message = "It looks like you have earlier unsubscribed this email from receiving anything from Veltrix. Please "
                  "use another email.";
        break;
    default:
        message = "Internet connection is required.";
        informative = "You need to be connected to the internet to get the presets.";
        break;
    }
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(localized(message));
    if (!informative.empty())
        alert->setInformativeText(localized(informative));
    alert->addButtonWithTitle(localized("OK"));
    return alert->runModal();
}

// --- Run count and show check

int64_t VXEmailCollectorWindow::emailCollectorAppRunCount()
{
    return base::UserDefaults::standard().integerForKey(kAppRunCountKey);
}

void VXEmailCollectorWindow::setEmailCollectorAppRunCount(int64_t count)
{
    auto& defaults = base::UserDefaults::standard();
    defaults.setInteger(count, kAppRunCountKey);
    defaults.synchronize();
}

void VXEmailCollectorWindow::setShowCheck(std::function<bool()> check)
{
    validationQueue()->sync([&] { showValidation().check = std::move(check); });
}

void VXEmailCollectorWindow::resetShowValidationForTesting()
{
    validationQueue()->sync([] {
        auto& v = showValidation();
        v.cached = -1;
        v.waiting.clear();
        v.checkQueued = false;
        v.check = nullptr;
    });
}

void VXEmailCollectorWindow::remoteEmailCollectorShowValidation(std::function<void(bool)> completion)
{
    auto& v = showValidation();
    if (int cached = v.cached.load(); cached >= 0) {
        if (completion)
            completion(cached == 1);
        return;
    }
    auto queue = validationQueue();
    queue->async([queue, completion = std::move(completion)] {
        auto& v = showValidation();
        if (int cached = v.cached.load(); cached >= 0) {
            if (completion)
                completion(cached == 1);
            return;
        }
        // Every waiting request is answered when the one check finishes.
        if (completion)
            v.waiting.push_back(completion);
        if (v.checkQueued)
            return;
        v.checkQueued = true;
        queue->async([] {
            auto& v = showValidation();
            const bool canShow = v.check ? v.check() : VXNewsletter::syncCanShowEmailCollector();
            v.cached = canShow ? 1 : 0;
            v.checkQueued = false;
            auto waiting = std::move(v.waiting);
            v.waiting.clear();
            for (auto& c : waiting)
                c(canShow);
        });
    });
}
