#pragma once

#include "Controls/ImageView.h"
#include "VXLocalizedTextField.h"
#include "VXSView.h"
#include "ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class VXAbstractButton;

// The bar of the batch run page: a value between a minimum and a maximum.
class VXBatchProgressIndicator : public ui::View {
public:
    explicit VXBatchProgressIndicator(ui::Rect frame = {});
    double minValue() const { return m_min; }
    void setMinValue(double value);
    double maxValue() const { return m_max; }
    void setMaxValue(double value);
    double currentValue() const { return m_current; }
    void setCurrentValue(double value);
    bool acceptsFirstResponder() const override { return true; }

private:
    double m_min = 0;
    double m_max = 1;
    double m_current = 0;
};

// The batch run page's common part: the paths of the image in work, its preview, the
// progress bar and its text, the completion view and OK and Cancel. Cancel during a run
// calls cancelRunHandler; OK, or Cancel after the run, ends the page through
// completionHandler.
class VXBatchProcessViewController : public ui::ViewController {
public:
    ~VXBatchProcessViewController() override;

    // Ends the page: true after OK.
    std::function<void(bool)> completionHandler;
    // Stops the run in progress.
    std::function<void()> cancelRunHandler;

    void setDestinationPaths(std::vector<std::string> paths) { m_destinationPaths = std::move(paths); }
    const std::vector<std::string>& destinationPaths() const { return m_destinationPaths; }
    bool isRunning() const { return m_running; }
    void setRunning(bool running) { m_running = running; }

    // "n of m" from the progress bar.
    void updateStatusLabel();
    virtual void updateMainImage(const gfx::Image& image);

    virtual void okButtonPressed(ui::Control& sender);
    virtual void cancelButtonPressed(ui::Control& sender);

    // --- Outlets
    std::shared_ptr<VXBatchProgressIndicator> progressIndicator() const { return m_progressIndicator; }
    std::shared_ptr<ui::ImageView> previewImageView() const { return m_previewImageView; }
    std::shared_ptr<VXLocalizedTextField> imagePathLabel() const { return m_imagePathLabel; }
    std::shared_ptr<VXLocalizedTextField> destPathLabel() const { return m_destPathLabel; }
    std::shared_ptr<VXLocalizedTextField> statusLabel() const { return m_statusLabel; }
    std::shared_ptr<VXSView> completionContainer() const { return m_completionContainer; }
    std::shared_ptr<VXSView> processingContainer() const { return m_processingContainer; }
    std::shared_ptr<VXLocalizedTextField> completionTextfield() const { return m_completionTextfield; }
    std::shared_ptr<ui::ImageView> completionImage() const { return m_completionImage; }
    std::shared_ptr<VXAbstractButton> okButton() const { return m_okButton; }
    std::shared_ptr<VXAbstractButton> cancelButton() const { return m_cancelButton; }

protected:
    explicit VXBatchProcessViewController(std::string interfaceName);
    void loadView() override;
    // The progress bar the page shows (a subclass draws its own).
    virtual std::shared_ptr<VXBatchProgressIndicator> makeProgressIndicator(ui::Rect frame);
    // Adds the subclass's views to the page's root view (960 x 570, y up).
    virtual void buildControls(const ui::ViewPtr&) {}

private:
    std::vector<std::string> m_destinationPaths;
    bool m_running = false;
    std::shared_ptr<VXBatchProgressIndicator> m_progressIndicator;
    std::shared_ptr<ui::ImageView> m_previewImageView;
    std::shared_ptr<VXLocalizedTextField> m_imagePathLabel;
    std::shared_ptr<VXLocalizedTextField> m_destPathLabel;
    std::shared_ptr<VXLocalizedTextField> m_statusLabel;
    std::shared_ptr<VXSView> m_completionContainer;
    std::shared_ptr<VXSView> m_processingContainer;
    std::shared_ptr<VXLocalizedTextField> m_completionTextfield;
    std::shared_ptr<ui::ImageView> m_completionImage;
    std::shared_ptr<VXAbstractButton> m_okButton;
    std::shared_ptr<VXAbstractButton> m_cancelButton;
};
