#pragma once

#include "Common/VXViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class ProgressIndicator;
class TextField;
}

// The accessory of the document save panel: a check box that keeps the full history in the
// package (user default VXSaveHistoryToDocument) and the estimated size of the package with
// the current choice. The estimate is the history's size plus the size of the package's
// preview image; the preview is rendered once (low resolution) and its size reused, so
// turning the check box on and off only asks the history again. While an estimate runs the
// size is hidden and a spinner turns.
class VXExportDocumentAccessoryController : public VXViewController {
public:
    explicit VXExportDocumentAccessoryController(const std::shared_ptr<VXMainModelProtocol>& mainModel);
    ~VXExportDocumentAccessoryController() override;

    void loadView() override;
    void viewDidLoad() override;

    std::shared_ptr<ui::Button> historyCheckBox() const { return m_historyCheckBox; }
    std::shared_ptr<ui::TextField> documentSizeTextField() const { return m_documentSizeTextField; }
    std::shared_ptr<ui::ProgressIndicator> progressIndicator() const { return m_progressIndicator; }
    // The estimate last shown (history plus preview), in bytes; none while computing.
    std::optional<double> estimatedSize() const { return m_estimatedSize; }
    // Bytes of the package's preview image; 0 until known.
    std::uint64_t thumbDataLength() const { return m_thumbDataLength; }
    // How many low-resolution renders the estimates have asked for.
    int lowResRenderCount() const { return m_lowResRenderCount; }

    // The check box's action: the user default follows the box, then a new estimate starts.
    void needSaveHistoryButtonClick();
    // Sets the box and the user default as a click does, and starts a new estimate.
    void setSaveFullHistory(bool saveFullHistory);
    // Starts an estimate; it shows when the history size (and, the first time, the preview)
    // has arrived.
    void validateDocumentSize();
    // docSizeDidCalculated: shows a whole number of bytes and stops the spinner.
    void docSizeDidCalculated(std::uint64_t bytes);

    // "12.3 MB" style text for a byte count (decimal units).
    static std::string sizeText(double bytes);

private:
    std::shared_ptr<ui::Button> m_historyCheckBox;
    std::shared_ptr<ui::TextField> m_documentSizeTextField;
    std::shared_ptr<ui::ProgressIndicator> m_progressIndicator;
    std::optional<double> m_estimatedSize;
    std::uint64_t m_thumbDataLength = 0;
    std::uint64_t m_request = 0;
    int m_lowResRenderCount = 0;
};
