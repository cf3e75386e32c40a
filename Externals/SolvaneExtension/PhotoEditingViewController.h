#pragma once

#include "PHContentEditing.h"
#include "RunLoop.h"
#include "ViewController.h"

#include <memory>
#include <string>

class VXContainer;
class VXExtensionContainerView;
class VXMainModelProtocol;
class VXMainProtocol;
class VXTopbarProtocol;

// The extension's principal controller: it takes the photo from the host, makes the
// document with the top bar and the main view, loads the photo once the first mode change
// leaves onboarding, and renders the edit back for the host as an upright 16-bit sRGB TIFF
// with the adjustment data.
//
// Content is presented once both the input has arrived and the view is about to appear,
// in whichever order they come.
class PhotoEditingViewController : public ui::ViewController, public PHContentEditingController {
public:
    // What every finished edit carries (format version and payload are fixed; the format
    // identifier is the bundle identifier).
    static constexpr const char* kAdjustmentFormatVersion = "1.0";
    static constexpr const char* kAdjustmentDataString = "SolvaneExtentionAdjustData";
    static constexpr double kTopContainerHeight = 38;
    static constexpr int kMinimumImageSide = 50;
    static constexpr double kDenoiseProgressDelay = 10;

    PhotoEditingViewController();
    ~PhotoEditingViewController() override;

    // The adjustment data of every finished edit.
    static std::shared_ptr<PHAdjustmentData> makeAdjustmentData();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

    // --- PHContentEditingController
    bool canHandleAdjustmentData(const std::shared_ptr<PHAdjustmentData>&) override { return false; }
    void startContentEditingWithInput(const std::shared_ptr<PHContentEditingInput>& input,
                                      const gfx::Image& placeholderImage) override;
    void finishContentEditingWithCompletionHandler(Completion completion) override;
    bool shouldShowCancelConfirmation() const override { return false; }
    void cancelContentEditing() override { }

    std::shared_ptr<PHContentEditingInput> input() const { return m_input; }
    std::shared_ptr<VXContainer> topContainer() const { return m_topContainer.lock(); }
    std::shared_ptr<VXContainer> centerContainer() const { return m_centerContainer.lock(); }
    std::shared_ptr<VXTopbarProtocol> topbarController() const { return m_topbarController; }
    std::shared_ptr<VXMainProtocol> mainController() const { return m_mainController; }
    std::shared_ptr<VXMainModelProtocol> mainModel() const { return m_mainModel; }
    std::shared_ptr<VXExtensionContainerView> containerView() const;
    bool viewWillAppearDidHappen() const { return m_viewWillAppearDidHappen; }
    // How often the content was presented (a document made), and whether the photo loaded.
    int presentCount() const { return m_presentCount; }
    bool isContentLoaded() const { return m_contentLoaded; }

    void presentContent();
    void appTransitPostEscape();
    void loadContent();
    void showDenoiseProgress();

private:
    void presentContentNow();
    // Lets go of the panels and the document of an earlier presentation.
    void dropContent();
    void configContainerWithModel(const std::shared_ptr<VXMainModelProtocol>& model);
    void stopObservingTransit();
    void renderOutput(const std::shared_ptr<PHContentEditingOutput>& output, Completion completion);
    // Writes the rendered edit and gives the host its output, or tells it the edit failed.
    void finishWithImage(const gfx::Image& image, const std::shared_ptr<PHContentEditingOutput>& output,
                         const Completion& completion);
    std::shared_ptr<PhotoEditingViewController> selfPtr();

    std::shared_ptr<PHContentEditingInput> m_input;
    std::weak_ptr<VXContainer> m_topContainer;
    std::weak_ptr<VXContainer> m_centerContainer;
    std::shared_ptr<VXTopbarProtocol> m_topbarController;
    std::shared_ptr<VXMainProtocol> m_mainController;
    std::shared_ptr<VXMainModelProtocol> m_mainModel;
    bool m_viewWillAppearDidHappen = false;
    bool m_observingTransit = false;
    bool m_contentLoaded = false;
    int m_presentCount = 0;
    base::RunLoop::TimerId m_denoiseTimer = 0;
};
