#include "Application/UserStories/ExportOptionsView/VXExportOptionsView.h"

#include "Common/VXExportHelper.h"
#include "ImageIO/ImageType.h"
#include "Modal/SavePanel.h"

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
    return view;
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
