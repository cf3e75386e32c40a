#pragma once

#include "Application/UserStories/OpenImageView/VXOpenDragView.h"
#include "Application/UserStories/OpenImageView/VXOpenImageControllerProtocol.h"
#include "Common/VXViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class VXButton;
class VXLocalizedTextField;

namespace ui {
class Control;
class ImageView;
}

// The welcome screen over the canvas of a window without an image: open an image, open the
// sample photographs, batch processing, a drop area for image files, and the application's
// copyright and version. Everything it opens goes to the application's delegate (the
// document controller), which fills this window with the first file.
class VXOpenImageController : public VXViewController,
                              public virtual VXOpenImageControllerProtocol,
                              public VXOpenDragViewDelegate {
public:
    VXOpenImageController();
    ~VXOpenImageController() override;

    ui::ViewPtr contentView() override { return VXViewController::contentView(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override { VXViewController::setMainModel(model); }
    void loadView() override;
    void viewDidLoad() override;

    std::shared_ptr<VXButton> openButton() const { return m_openButton; }
    std::shared_ptr<VXButton> batchProcessingButton() const { return m_batchProcessingButton; }
    std::shared_ptr<VXButton> loadSampleImagesButton() const { return m_loadSampleImagesButton; }
    std::shared_ptr<VXLocalizedTextField> copyrightLabel() const { return m_copyrightLabel; }
    std::shared_ptr<VXLocalizedTextField> versionLabel() const { return m_versionLabel; }
    std::shared_ptr<VXOpenDragView> dragView() const { return m_dragView; }

    // --- Actions
    void loadDocument(ui::Control& sender);
    void loadSampleImages(ui::Control& sender);
    void showBatchProcessing(ui::Control& sender);
    void openDragViewDidReceiveURLs(VXOpenDragView& view, const std::vector<std::string>& paths) override;

    static void sendGAEventWithLabel(const std::string& label);

    // Opens the batch-processing window; nothing until the application sets it.
    static void setBatchProcessingHandler(std::function<void()> handler);

private:
    static void openFiles(const std::vector<std::string>& paths);

    std::shared_ptr<VXButton> m_openButton;
    std::shared_ptr<VXButton> m_batchProcessingButton;
    std::shared_ptr<VXButton> m_loadSampleImagesButton;
    std::shared_ptr<VXLocalizedTextField> m_copyrightLabel;
    std::shared_ptr<VXLocalizedTextField> m_versionLabel;
    std::shared_ptr<VXOpenDragView> m_dragView;
};
