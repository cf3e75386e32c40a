#include "Application/UserStories/VXExportDocumentAccessoryController/VXExportDocumentAccessoryController.h"

#include "Application/Document/VXDocument.h"
#include "Application/Document/VXDocumentPackage.h"
#include "Controls/Button.h"
#include "Controls/TextField.h"
#include "UserDefaults.h"
#include "VXHistoryManager.h"
#include "VXSLocalization.h"
#include "View.h"

#include <cstdio>

VXExportDocumentAccessoryController::VXExportDocumentAccessoryController(
    const std::shared_ptr<VXMainModelProtocol>& mainModel)
    : VXViewController(mainModel)
{
}

VXExportDocumentAccessoryController::~VXExportDocumentAccessoryController() = default;

void VXExportDocumentAccessoryController::loadView()
{
    auto root = std::make_shared<ui::View>(ui::Rect { 0, 0, 420, 56 });
    m_historyCheckBox = std::make_shared<ui::Button>(
        ui::Rect { 20, 28, 380, 20 }, VXSLocalization::localizedStringForKey("Save full history"), ui::ButtonType::Switch);
    m_sizeLabel = std::make_shared<ui::TextField>(ui::Rect { 20, 6, 380, 18 });
    m_sizeLabel->setEditable(false);
    root->addSubview(m_historyCheckBox);
    root->addSubview(m_sizeLabel);
    setView(root);
}

void VXExportDocumentAccessoryController::viewDidLoad()
{
    bool full = base::UserDefaults::standard().boolForKey(VXDocument::kSaveHistoryToDocumentKey);
    m_historyCheckBox->setState(full ? ui::ControlState::On : ui::ControlState::Off);
    std::weak_ptr<VXExportDocumentAccessoryController> weak = self<VXExportDocumentAccessoryController>();
    m_historyCheckBox->onAction = [weak](ui::Control&) {
        if (auto c = weak.lock())
            c->setSaveFullHistory(c->m_historyCheckBox->state() == ui::ControlState::On);
    };
    updateEstimatedSize();
}

void VXExportDocumentAccessoryController::setSaveFullHistory(bool saveFullHistory)
{
    auto& defaults = base::UserDefaults::standard();
    defaults.setBool(saveFullHistory, VXDocument::kSaveHistoryToDocumentKey);
    if (m_historyCheckBox)
        m_historyCheckBox->setState(saveFullHistory ? ui::ControlState::On : ui::ControlState::Off);
    updateEstimatedSize();
}

void VXExportDocumentAccessoryController::updateEstimatedSize()
{
    m_estimatedSize.reset();
    if (m_sizeLabel)
        m_sizeLabel->setStringValue(VXSLocalization::localizedStringForKey("Estimating size..."));
    auto model = mainModel();
    if (!model)
        return;
    auto history = model->historyManager();
    if (!history)
        return;
    const bool full = base::UserDefaults::standard().boolForKey(VXDocument::kSaveHistoryToDocumentKey);
    double thumbnailBytes = 0;
    if (auto doc = std::dynamic_pointer_cast<VXDocument>(model))
        thumbnailBytes = static_cast<double>(VXDocumentPackage::thumbnailData(*doc).size());
    const std::uint64_t request = ++m_request;
    std::weak_ptr<VXExportDocumentAccessoryController> weak = self<VXExportDocumentAccessoryController>();
    history->historySizeInBytesAllSteps(full, [weak, request, thumbnailBytes](double bytes) {
        auto c = weak.lock();
        if (!c || request != c->m_request)
            return;
        c->m_estimatedSize = bytes + thumbnailBytes;
        if (c->m_sizeLabel)
            c->m_sizeLabel->setStringValue(VXSLocalization::localizedStringForKey("Estimated size: ")
                                           + sizeText(*c->m_estimatedSize));
    });
}

std::string VXExportDocumentAccessoryController::sizeText(double bytes)
{
    char buffer[64];
    if (bytes < 1000)
        std::snprintf(buffer, sizeof buffer, "%.0f bytes", bytes);
    else if (bytes < 1000 * 1000)
        std::snprintf(buffer, sizeof buffer, "%.1f KB", bytes / 1000);
    else if (bytes < 1000.0 * 1000 * 1000)
        std::snprintf(buffer, sizeof buffer, "%.1f MB", bytes / (1000 * 1000));
    else
        std::snprintf(buffer, sizeof buffer, "%.2f GB", bytes / (1000.0 * 1000 * 1000));
    return buffer;
}
