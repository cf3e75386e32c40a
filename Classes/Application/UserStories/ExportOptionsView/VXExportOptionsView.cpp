#include "Application/UserStories/ExportOptionsView/VXExportOptionsView.h"

#include "Common/VXExportHelper.h"
#include "Controls/PopUpButton.h"
#include "Controls/TextField.h"
#include "ImageIO/ImageType.h"
#include "Modal/SavePanel.h"
#include "VXBatchProcessing.h"
#include "VXSLocalization.h"

#include <algorithm>
#include <cmath>

const std::string VXExportOptionsView::kLossyCompressionQualityKey = "LossyCompressionQuality";
const std::string VXExportOptionsView::kDepthKey = "Depth";

std::shared_ptr<VXExportOptionsView> VXExportOptionsView::exportOptionsViewWithMetadata(
    const base::Value& metadata, const std::optional<std::string>& saveType, unsigned depth, int imageWidth,
    int imageHeight)
{
    auto view = std::make_shared<VXExportOptionsView>();
    view->m_metadata = metadata.isDictionary() ? metadata : base::Value::Dictionary();
    if (saveType && !saveType->empty())
        view->setType(*saveType);
    view->m_maximumDepth = depth >= 16 ? 16 : 8;
    view->m_originalSize = gfx::Size(std::max(0, imageWidth), std::max(0, imageHeight));
    view->buildControls();
    return view;
}

void VXExportOptionsView::buildControls()
{
    auto localized = [](const std::string& key) { return VXSLocalization::localizedStringForKey(key); };
    std::weak_ptr<VXExportOptionsView> weak = self<VXExportOptionsView>();
    auto row = [&](int index, const std::string& label, const std::vector<std::string>& titles,
                   std::function<void(VXExportOptionsView&, int)> chosen) {
        const double y = 160 - 36 * (index + 1);
        addSubview(ui::TextField::label(localized(label), ui::Rect(20, y + 2, 140, 20)));
        auto popUp = std::make_shared<ui::PopUpButton>(ui::Rect(170, y, 200, 24));
        popUp->addItemsWithTitles(titles);
        popUp->onAction = [weak, chosen](ui::Control& sender) {
            auto view = weak.lock();
            if (auto button = dynamic_cast<ui::PopUpButton*>(&sender); view && button)
                chosen(*view, button->indexOfSelectedItem());
        };
        addSubview(popUp);
        return popUp;
    };
    const std::vector<std::string> types = VXBatchProcessing::saveTypes();
    m_typePopUp = row(0, "Format:", VXBatchProcessing::readableSaveTypesForSaveTypes(types),
                      [types](VXExportOptionsView& v, int i) {
                          if (i >= 0 && i < static_cast<int>(types.size()))
                              v.setType(types[i]);
                      });
    m_colorSpacePopUp = row(1, "Color Space:",
                            { "sRGB", "Adobe RGB", "ProPhoto RGB", localized("Original") },
                            [](VXExportOptionsView& v, int i) { v.setColorSpaceIndex(i); });
    m_depthPopUp = row(2, "Depth:", { localized("8 bits"), localized("16 bits") },
                       [](VXExportOptionsView& v, int i) { v.setDepthIndex(i); });
    m_sharpenPopUp = row(3, "Sharpening:", { localized("None"), localized("Low"), localized("Medium"), localized("High") },
                         [](VXExportOptionsView& v, int i) { v.setSharpenLevel(static_cast<unsigned>(std::max(0, i))); });
    syncControls();
}

void VXExportOptionsView::syncControls()
{
    if (m_typePopUp) {
        const auto types = VXBatchProcessing::saveTypes();
        auto it = std::find(types.begin(), types.end(), m_type);
        if (it != types.end())
            m_typePopUp->selectItemAtIndex(static_cast<int>(it - types.begin()));
    }
    if (m_colorSpacePopUp)
        m_colorSpacePopUp->selectItemAtIndex(std::clamp(m_colorSpaceIndex, 0, kOriginalColorSpaceIndex));
    if (m_depthPopUp) {
        m_depthPopUp->selectItemAtIndex(depth() == 16 ? 1 : 0);
        m_depthPopUp->setEnabled(m_maximumDepth >= 16 && m_type != gfx::ImageType::JPEG
                                 && m_type != gfx::ImageType::WebP && m_type != gfx::ImageType::JPEG2000);
    }
    if (m_sharpenPopUp && m_sharpenLevel <= 3)
        m_sharpenPopUp->selectItemAtIndex(static_cast<int>(m_sharpenLevel));
}

void VXExportOptionsView::setColorSpaceIndex(int index)
{
    m_colorSpaceIndex = index;
    syncControls();
}

void VXExportOptionsView::setDepthIndex(int index)
{
    m_depthIndex = index;
    syncControls();
}

void VXExportOptionsView::setSharpenLevel(unsigned level)
{
    m_sharpenLevel = level;
    syncControls();
}

VXExportOptionsView::VXExportOptionsView() : ui::View(ui::Rect(0, 0, 480, 160)), m_type(gfx::ImageType::JPEG) { }

void VXExportOptionsView::addViewToSavePanel(const std::shared_ptr<ui::SavePanel>& panel)
{
    if (!panel)
        return;
    m_panel = panel;
    panel->setAccessoryView(self<ui::View>());
    panel->setCanSelectHiddenExtension(true);
    updatePanel();
}

void VXExportOptionsView::setType(const std::string& type)
{
    if (type.empty() || !gfx::ImageType::isWritable(type))
        return;
    m_type = type;
    syncControls();
    updatePanel();
}

void VXExportOptionsView::updatePanel()
{
    if (auto panel = m_panel.lock())
        panel->setAllowedContentTypes({ m_type });
}

unsigned VXExportOptionsView::depth() const
{
    if (m_maximumDepth < 16)
        return 8;
    if (m_type == gfx::ImageType::JPEG2000)
        return 16;
    const bool deepType = m_type == gfx::ImageType::TIFF || m_type == gfx::ImageType::PNG
        || m_type == gfx::ImageType::Photoshop;
    return deepType && m_depthIndex == 1 ? 16 : 8;
}

void VXExportOptionsView::setQuality(double quality)
{
    if (std::isfinite(quality))
        m_quality = std::clamp(quality, 0.0, 1.0);
}

gfx::Size VXExportOptionsView::newSize() const
{
    return VXExportHelper::imageSizeFromOriginalSize(m_originalSize, m_constraintSize, m_resizeType, m_doNotEnlarge);
}

base::Value VXExportOptionsView::imageProperties() const
{
    base::Value properties = m_metadata.isDictionary() ? m_metadata : base::Value::Dictionary();
    if (!properties["{TIFF}"].isDictionary())
        properties.set("{TIFF}", base::Value::Dictionary());
    properties.set(kLossyCompressionQualityKey, m_quality);
    properties.set(kDepthKey, static_cast<int64_t>(depth()));
    return properties;
}
