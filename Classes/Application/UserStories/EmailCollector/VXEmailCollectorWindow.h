#pragma once

#include "VXAbstractOverlayWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class ProgressIndicator;
class TextField;
class View;
}

// The newsletter sign-up overlay: a free preset pack for a name and an e-mail address. A
// complete window that nothing opens on its own (the launch hook and the show-if-needed
// hook do nothing). The sign-up runs on a background queue and reports on the main queue.
class VXEmailCollectorWindow : public VXAbstractOverlayWindow {
public:
    static constexpr const char* kInterfaceName = "VXEmailCollectorWindow";
    static constexpr const char* kAppRunCountKey = "kVXEmailCollectorAppRunCount";
    static constexpr const char* kRemoteValidationKey = "kVXEmailCollectorRemoteValidationKey";
    static constexpr const char* kPresetPackURL = "monochrome-preset-pack";

    using Subscriber = std::function<void(const std::string& name, const std::string& email, const std::string& url,
                                          const std::function<void(bool succeeded, int errorCode)>& completion)>;

    VXEmailCollectorWindow();

    static void handleApplicationLaunch();
    static void showIfNeededInWindow(const ui::WindowPtr& window);
    static std::shared_ptr<VXEmailCollectorWindow> showEmailCollectorInWindow(const ui::WindowPtr& window);
    static void registerInterface();

    void awakeFromNib() override;
    void getPresetsButtonDidClick() { getPresets(); }
    void getPresets();

    static int64_t emailCollectorAppRunCount();
    static void setEmailCollectorAppRunCount(int64_t count);
    static int showAlertForEmailCollectorErrorCode(int code);
    // Answers whether the sign-up may be shown: the cached answer at once, else once the
    // one remote check has finished (on the check's queue). Every request is answered.
    static void remoteEmailCollectorShowValidation(std::function<void(bool)> completion);

    // Validation rules of the form.
    static bool isValidName(const std::string& name);
    static std::string trimmedEmail(const std::string& email);

    // Seams: the subscription service and the remote show check (tests).
    static void setSubscriber(Subscriber subscriber);
    static void setShowCheck(std::function<bool()> check);
    static void resetShowValidationForTesting();

    std::shared_ptr<ui::TextField> nameTextField() const { return m_nameTextField.lock(); }
    std::shared_ptr<ui::TextField> emailTextField() const { return m_emailTextField.lock(); }
    std::shared_ptr<ui::View> emailCollectorView() const { return m_emailCollectorView.lock(); }
    std::shared_ptr<ui::View> successView() const { return m_successView.lock(); }
    std::shared_ptr<ui::View> progressView() const { return m_progressView.lock(); }

private:
    static base::ObjectPtr buildInterface(base::Object& owner);
    void stopProgress();
    void showSuccess();

    std::weak_ptr<ui::View> m_emailCollectorView;
    std::weak_ptr<ui::View> m_successView;
    std::shared_ptr<ui::View> m_successViewStore; // added when the sign-up succeeds
    std::weak_ptr<ui::TextField> m_nameTextField;
    std::weak_ptr<ui::TextField> m_emailTextField;
    std::weak_ptr<ui::View> m_progressView;
    std::weak_ptr<ui::ProgressIndicator> m_progressIndicator;
};
