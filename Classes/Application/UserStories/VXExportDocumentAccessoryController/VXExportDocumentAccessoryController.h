#pragma once

#include "Common/VXViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class TextField;
}

// The accessory of the document save panel: a check box that keeps the full history in the
// package (user default VXSaveHistoryToDocument) and the estimated size of the package
// with the current choice, renewed when the box changes.
class VXExportDocumentAccessoryController : public VXViewController {
public:
    explicit VXExportDocumentAccessoryController(const std::shared_ptr<VXMainModelProtocol>& mainModel);
    ~VXExportDocumentAccessoryController() override;

    void loadView() override;
    void viewDidLoad() override;

    std::shared_ptr<ui::Button> historyCheckBox() const { return m_historyCheckBox; }
    std::shared_ptr<ui::TextField> sizeLabel() const { return m_sizeLabel; }
    // The estimate last computed (history plus thumbnail), in bytes; none while computing.
    std::optional<double> estimatedSize() const { return m_estimatedSize; }
    // Sets the user default and renews the estimate (the check box's action).
    void setSaveFullHistory(bool saveFullHistory);
    void updateEstimatedSize();

    // "12.3 MB" style text for a byte count (decimal units).
    static std::string sizeText(double bytes);

private:
    std::shared_ptr<ui::Button> m_historyCheckBox;
    std::shared_ptr<ui::TextField> m_sizeLabel;
    std::optional<double> m_estimatedSize;
    std::uint64_t m_request = 0;
};
