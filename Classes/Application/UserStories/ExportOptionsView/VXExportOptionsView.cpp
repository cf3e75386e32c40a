#include "Application/UserStories/ExportOptionsView/VXExportOptionsView.h"

#include "Common/VXExportHelper.h"
#include "Common/VXUnsignedIntegerFormatter.h"
#include "Controls/PopUpButton.h"
#include "Controls/Slider.h"
#include "DispatchQueue.h"
#include "ImageIO/ImageType.h"
#include "Modal/SavePanel.h"
#include "UserDefaults.h"
#include "VXBatchProcessing.h"
#include "VXSLocalization.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

const std::string VXExportOptionsView::kPreviousExportImageTypeKey = "PreviousExportImageTypeKey";
const std::string VXExportOptionsView::kPreviousExportColorSpaceKey = "kPreviousExportColorSpaceKey";
const std::string VXExportOptionsView::kPreviousExportQualityKey = "kPreviousExportQualityKey";
const std::string VXExportOptionsView::kPreviousExportCompressionKey = "kPreviousExportCompressionKey";
const std::string VXExportOptionsView::kPreviousExportDepthKey = "kPreviousExportDepthKey";
const std::string VXExportOptionsView::kPreviousExportSharpenLevelKey = "kPreviousExportSharpenLevelKey";
const std::string VXExportOptionsView::kPreviousExportDimensionTypeKey = "kPreviousExportDimensionTypeKey";
const std::string VXExportOptionsView::kPreviousExportResolutionKey = "kPreviousExportResolutionKey";
const std::string VXExportOptionsView::kPreviousExportResolutionUnitKey = "kPreviousExportResolutionUnitKey";
const std::string VXExportOptionsView::kPreviousExportLongSideKey = "kPreviousExportLongSideKey";
const std::string VXExportOptionsView::kPreviousExportShortSideKey = "kPreviousExportShortSideKey";
const std::string VXExportOptionsView::kPreviousExportDimensionsSizeKey = "kPreviousExportDimensionsSizeKey";

const std::string VXExportOptionsView::kLossyCompressionQualityKey = "LossyCompressionQuality";
const std::string VXExportOptionsView::kDepthKey = "Depth";
const std::string VXExportOptionsView::kDPIWidthKey = "DPIWidth";
const std::string VXExportOptionsView::kDPIHeightKey = "DPIHeight";
const std::string VXExportOptionsView::kTIFFDictionaryKey = "{TIFF}";

namespace {

std::string localized(const std::string& key)
{
    return VXSLocalization::localizedStringForKey(key);
}

base::UserDefaults& defaults()
{
    return base::UserDefaults::standard();
}

void store(const base::Value& value, const std::string& key)
{
    defaults().setObject(value, key);
    defaults().synchronize();
}

// A stored whole number; none when missing or not a number.
std::optional<int64_t> storedInteger(const std::string& key)
{
    const base::Value value = defaults().objectForKey(key);
    if (!value.isNumber() || !std::isfinite(value.asDouble()))
        return std::nullopt;
    return value.asInt();
}

std::optional<std::string> storedString(const std::string& key)
{
    const base::Value value = defaults().objectForKey(key);
    if (!value.isString() || value.asString().empty())
        return std::nullopt;
    return value.asString();
}

// The whole number a field's text starts with (what the user typed); 0 for none. Very long
// numbers read as the largest one.
int64_t wholeNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (value > (std::numeric_limits<int32_t>::max() - 9) / 10)
            return std::numeric_limits<int32_t>::max();
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::optional<int64_t> wholeNumberOf(const base::Value& value)
{
    if (!value.isNumber())
        return std::nullopt;
    const double d = value.asDouble();
    if (!std::isfinite(d) || d < 0 || d > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int64_t>(d);
}

std::string integerText(int64_t value)
{
    return std::to_string(value);
}

// A side over the limit shows in red; within it, in the field's own text colour.
const gfx::Color kOverLimitColor = gfx::Color::from255(220, 30, 30);

} // namespace

// --- Size field

bool VXExportOptionsSizeTextField::becomeFirstResponder()
{
    if (!ui::TextField::becomeFirstResponder())
        return false;
    std::weak_ptr<VXExportOptionsSizeTextField> weak = self<VXExportOptionsSizeTextField>();
    base::DispatchQueue::main()->async([weak] {
        if (auto field = weak.lock(); field && field->isEditing())
            field->selectText();
    });
    return true;
}

// --- Tab view

VXExportOptionsTabView::VXExportOptionsTabView(ui::Rect frame) : ui::View(frame) { }

void VXExportOptionsTabView::addTab(const ui::ViewPtr& page)
{
    if (!page)
        return;
    page->setFrame(bounds());
    page->setHidden(static_cast<int>(m_tabs.size()) != m_selected);
    m_tabs.push_back(page);
    addSubview(page);
}

void VXExportOptionsTabView::selectTabAtIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(m_tabs.size()))
        return;
    m_selected = index;
    for (size_t i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setHidden(static_cast<int>(i) != index);
}

ui::ViewPtr VXExportOptionsTabView::tabAtIndex(int index) const
{
    return index >= 0 && index < static_cast<int>(m_tabs.size()) ? m_tabs[index] : nullptr;
}

// --- Making the view

VXExportOptionsView::VXExportOptionsView() : ui::View(ui::Rect(0, 0, 480, 250)), m_type(gfx::ImageType::JPEG) { }

VXExportOptionsView::~VXExportOptionsView() = default;

std::shared_ptr<VXExportOptionsView> VXExportOptionsView::exportOptionsViewWithMetadata(
    const base::Value& metadata, const std::optional<std::string>& saveType, unsigned depth, int imageWidth,
    int imageHeight)
{
    auto view = std::make_shared<VXExportOptionsView>();
    view->buildControls();
    view->initialize(metadata, saveType, depth, imageWidth, imageHeight);
    return view;
}

void VXExportOptionsView::buildControls()
{
    std::weak_ptr<VXExportOptionsView> weak = self<VXExportOptionsView>();
    auto popUp = [&](ui::View& parent, ui::Rect frame, const std::vector<std::pair<std::string, int64_t>>& items,
                     void (VXExportOptionsView::*action)(ui::PopUpButton&)) {
        auto button = std::make_shared<ui::PopUpButton>(frame);
        for (const auto& [title, tag] : items)
            button->addItem(ui::PopUpItem { title, tag, {}, true });
        button->onAction = [weak, action](ui::Control& sender) {
            auto view = weak.lock();
            if (auto b = dynamic_cast<ui::PopUpButton*>(&sender); view && b)
                ((*view).*action)(*b);
        };
        parent.addSubview(button);
        return button;
    };
    auto label = [](ui::View& parent, const std::string& text, ui::Rect frame) {
        auto field = ui::TextField::label(localized(text), frame);
        parent.addSubview(field);
        return field;
    };

    // Rows from the top: format, colour space, the type's own options, size, resolution,
    // sharpening.
    const double left = 20, controls = 150;
    label(*this, "Format:", { left, 222, 120, 20 });
    std::vector<std::pair<std::string, int64_t>> typeItems;
    for (const auto& name : VXBatchProcessing::readableSaveTypesForSaveTypes(VXBatchProcessing::saveTypes()))
        typeItems.push_back({ name, 0 });
    m_popUpButton = popUp(*this, { controls, 220, 200, 24 }, typeItems, &VXExportOptionsView::typeDidChange);

    label(*this, "Color Space:", { left, 192, 120, 20 });
    m_colorSpacePopUpButton = popUp(*this, { controls, 190, 200, 24 },
                                    { { "sRGB", 0 }, { "Adobe RGB", 1 }, { "ProPhoto RGB", 2 }, { localized("Original"), 3 } },
                                    &VXExportOptionsView::typeDidChange);
    m_colorSpacePopUpButton->selectItemAtIndex(kOriginalColorSpaceIndex);

    m_tabView = std::make_shared<VXExportOptionsTabView>(ui::Rect(0, 124, 480, 62));
    addSubview(m_tabView);
    m_tabView->addTab(std::make_shared<ui::View>());
    auto qualityTab = std::make_shared<ui::View>();
    label(*qualityTab, "Quality:", { left, 34, 120, 20 });
    m_qualitySlider = std::make_shared<ui::Slider>(ui::Rect(controls, 34, 200, 20), 0, 1, kDefaultQuality);
    m_qualitySlider->onAction = [weak](ui::Control& sender) {
        auto view = weak.lock();
        if (auto slider = dynamic_cast<ui::Slider*>(&sender); view && slider)
            view->qualityDidChange(*slider);
    };
    qualityTab->addSubview(m_qualitySlider);
    // The quality as the number the slider stands at (0 to 100).
    m_qualityValueTextField = label(*qualityTab, "", { controls + 208, 34, 40, 20 });
    m_tabView->addTab(qualityTab);
    auto tiffTab = std::make_shared<ui::View>();
    label(*tiffTab, "Compression:", { left, 34, 120, 20 });
    // Tags are TIFF compression codes.
    m_compressionPopUpButton = popUp(*tiffTab, { controls, 32, 200, 24 },
                                     { { localized("None"), 1 }, { "LZW", 5 }, { "ZIP", 8 } },
                                     &VXExportOptionsView::compressionDidChange);
    label(*tiffTab, "Depth:", { left, 4, 120, 20 });
    m_depthPopUpButton = popUp(*tiffTab, { controls, 2, 200, 24 }, { { localized("8 bits"), 8 }, { localized("16 bits"), 16 } },
                               &VXExportOptionsView::depthDidChange);
    m_tabView->addTab(tiffTab);

    label(*this, "Size:", { left, 92, 120, 20 });
    m_dimensionsPopup = popUp(*this, { controls, 90, 150, 24 },
                              { { localized("Original Size"), OriginalSize },
                                { localized("Long Side"), LongSide },
                                { localized("Short Side"), ShortSide },
                                { localized("Width and Height"), WidthAndHeight } },
                              &VXExportOptionsView::resizePopupChangedValue);
    m_widthFormatter = std::make_shared<VXUnsignedIntegerFormatter>();
    m_heightFormatter = std::make_shared<VXUnsignedIntegerFormatter>();
    m_widthTextField = std::make_shared<VXExportOptionsSizeTextField>(ui::Rect(310, 91, 60, 22));
    m_widthTextField->setFormatter(m_widthFormatter);
    m_xView = ui::TextField::label("x", { 372, 92, 12, 20 });
    m_heightTextField = std::make_shared<VXExportOptionsSizeTextField>(ui::Rect(386, 91, 60, 22));
    m_heightTextField->setFormatter(m_heightFormatter);
    m_sizeLabel = ui::TextField::label("px", { 450, 92, 24, 20 });
    for (const ui::ViewPtr& v : { ui::ViewPtr(m_widthTextField), m_xView, ui::ViewPtr(m_heightTextField), m_sizeLabel })
        addSubview(v);

    label(*this, "Resolution:", { left, 62, 120, 20 });
    m_resolutionTextField = std::make_shared<ui::TextField>(ui::Rect(controls, 61, 60, 22));
    m_resolutionTextField->setFormatter(std::make_shared<VXUnsignedIntegerFormatter>());
    addSubview(m_resolutionTextField);
    // Tags are TIFF resolution units.
    m_resolutionUnitsPopupButton = popUp(*this, { controls + 66, 60, 134, 24 },
                                         { { localized("pixels/cm"), kResolutionUnitCentimeter },
                                           { localized("pixels/inch"), kResolutionUnitInch } },
                                         &VXExportOptionsView::resolutionUnitDidChange);

    label(*this, "Sharpening:", { left, 32, 120, 20 });
    m_sharpenLevelPopup = popUp(*this, { controls, 30, 200, 24 },
                                { { localized("None"), 0 }, { localized("Low"), 1 }, { localized("Medium"), 2 }, { localized("High"), 3 } },
                                &VXExportOptionsView::sharpenPopupChangedValue);

    for (ui::TextField* field : { static_cast<ui::TextField*>(m_widthTextField.get()), static_cast<ui::TextField*>(m_heightTextField.get()), m_resolutionTextField.get() })
        field->setDelegate(self<VXExportOptionsView>());
}

void VXExportOptionsView::initialize(const base::Value& metadata, const std::optional<std::string>& givenType,
                                     unsigned depth, int width, int height)
{
    m_metadata = metadata.isDictionary() ? metadata : base::Value::Dictionary();
    std::optional<std::string> type = givenType && !givenType->empty() ? givenType : storedString(kPreviousExportImageTypeKey);

    if (auto title = storedString(kPreviousExportColorSpaceKey))
        m_colorSpacePopUpButton->selectItemWithTitle(*title);
    const base::Value quality = defaults().objectForKey(kPreviousExportQualityKey);
    if (quality.isNumber() && std::isfinite(quality.asDouble()))
        properties().set(kLossyCompressionQualityKey, std::clamp(quality.asDouble(), 0.0, 1.0));
    auto compression = storedString(kPreviousExportCompressionKey);
    if (!compression || !m_compressionPopUpButton->selectItemWithTitle(*compression))
        m_compressionPopUpButton->selectItemAtIndex(1);

    // The resolution the picture carries, when it states both directions.
    std::optional<int64_t> resolution, unit;
    const base::Value& tiff = m_metadata[kTIFFDictionaryKey];
    if (tiff.isDictionary()) {
        if (tiff.contains("XResolution") && tiff.contains("YResolution"))
            resolution = wholeNumberOf(tiff["XResolution"]);
        unit = wholeNumberOf(tiff["ResolutionUnit"]);
        // A stated resolution without its unit is in inches, not in an earlier export's unit.
        if (resolution && !unit)
            unit = kResolutionUnitInch;
    }
    changeResolutionValue(resolution);
    changeResolutionUnitValue(unit);

    const std::vector<std::string> types = VXBatchProcessing::saveTypes();
    if (!type || std::find(types.begin(), types.end(), *type) == types.end())
        type = gfx::ImageType::JPEG;
    m_type = *type;
    store(m_type, kPreviousExportImageTypeKey);
    if (auto it = std::find(types.begin(), types.end(), m_type); it != types.end())
        m_popUpButton->selectItemAtIndex(static_cast<int>(it - types.begin()));
    typeDidChange(*m_popUpButton);

    m_qualitySlider->setDoubleValue(properties()[kLossyCompressionQualityKey].asDouble(kDefaultQuality));
    showQuality();
    compressionDidChange(*m_compressionPopUpButton);

    auto depthTitle = storedString(kPreviousExportDepthKey);
    if (!depthTitle || !m_depthPopUpButton->selectItemWithTitle(*depthTitle))
        m_depthPopUpButton->selectItemAtIndex(depth == 8 ? 0 : 1);

    if (auto tag = storedInteger(kPreviousExportSharpenLevelKey))
        m_sharpenLevelPopup->selectItemWithTag(*tag);
    if (auto tag = storedInteger(kPreviousExportDimensionTypeKey))
        m_dimensionsPopup->selectItemWithTag(*tag);
    if (m_dimensionsPopup->indexOfSelectedItem() < 0)
        m_dimensionsPopup->selectItemAtIndex(0);
    m_previousResizeType = static_cast<int>(m_dimensionsPopup->selectedTag());

    m_origWidth = std::max(0, width);
    m_origHeight = std::max(0, height);
    validateWidthAndHeightLabels();
}

void VXExportOptionsView::addViewToSavePanel(const std::shared_ptr<ui::SavePanel>& panel)
{
    if (!panel)
        return;
    m_panel = panel;
    panel->setAccessoryView(self<ui::View>());
    panel->setCanSelectHiddenExtension(true);
    // The name comes back as typed: the export puts the chosen format's extension in place
    // of another picture format's, where the panel would add it after the typed one.
    panel->setAllowsOtherFileTypes(true);
    updatePanel();
}

void VXExportOptionsView::updatePanel()
{
    if (auto panel = m_panel.lock())
        panel->setAllowedContentTypes({ m_type });
}

// --- Image properties

base::Value& VXExportOptionsView::properties()
{
    if (!m_imageProperties) {
        base::Value made = m_metadata.isDictionary() ? m_metadata : base::Value::Dictionary();
        const base::Value& tiff = made[kTIFFDictionaryKey];
        made.set(kTIFFDictionaryKey, tiff.isDictionary() ? tiff : base::Value::Dictionary());
        made.set(kLossyCompressionQualityKey, kDefaultQuality);
        m_imageProperties = std::move(made);
    }
    return *m_imageProperties;
}

const base::Value& VXExportOptionsView::tiffDictionary()
{
    return properties()[kTIFFDictionaryKey];
}

void VXExportOptionsView::setTIFFValue(const std::string& key, const base::Value& value)
{
    base::Value tiff = properties()[kTIFFDictionaryKey];
    tiff.set(key, value);
    properties().set(kTIFFDictionaryKey, tiff);
}

base::Value VXExportOptionsView::imageProperties()
{
    properties().set(kDepthKey, static_cast<int64_t>(depth()));
    return properties();
}

// --- Choices

int VXExportOptionsView::colorSpaceIndex() const
{
    return m_colorSpacePopUpButton->indexOfSelectedItem();
}

unsigned VXExportOptionsView::depth() const
{
    if (m_type == gfx::ImageType::TIFF)
        return m_depthPopUpButton->indexOfSelectedItem() == 1 ? 16 : 8;
    if (m_type == gfx::ImageType::JPEG2000)
        return 16;
    return 8;
}

unsigned VXExportOptionsView::sharpenLevel() const
{
    return static_cast<unsigned>(std::max<int64_t>(0, m_sharpenLevelPopup->selectedTag()));
}

gfx::Size VXExportOptionsView::newSize() const
{
    const gfx::Size constraint(static_cast<double>(wholeNumber(m_widthTextField->stringValue())),
                               static_cast<double>(wholeNumber(m_heightTextField->stringValue())));
    return VXExportHelper::imageSizeFromOriginalSize(gfx::Size(m_origWidth, m_origHeight), constraint,
                                                     static_cast<int>(m_dimensionsPopup->selectedTag()), false);
}

void VXExportOptionsView::saveButtonPushed()
{
    sizeValuesChanged(static_cast<int>(m_dimensionsPopup->selectedTag()));
}

void VXExportOptionsView::setType(const std::string& type)
{
    const auto types = VXBatchProcessing::saveTypes();
    if (auto it = std::find(types.begin(), types.end(), type); it != types.end())
        m_popUpButton->chooseItemAtIndex(static_cast<int>(it - types.begin()));
}

void VXExportOptionsView::setColorSpaceIndex(int index)
{
    m_colorSpacePopUpButton->chooseItemAtIndex(index);
}

void VXExportOptionsView::setDepthIndex(int index)
{
    m_depthPopUpButton->chooseItemAtIndex(index);
}

void VXExportOptionsView::setSharpenLevel(unsigned level)
{
    const int index = m_sharpenLevelPopup->indexOfItemWithTag(level);
    m_sharpenLevelPopup->chooseItemAtIndex(index >= 0 ? index : 0);
}

void VXExportOptionsView::setQuality(double quality)
{
    if (!std::isfinite(quality))
        return;
    m_qualitySlider->setDoubleValue(quality);
    qualityDidChange(*m_qualitySlider);
}

void VXExportOptionsView::setResizeMode(int mode)
{
    const int index = m_dimensionsPopup->indexOfItemWithTag(mode);
    if (index >= 0)
        m_dimensionsPopup->chooseItemAtIndex(index);
}

// --- Actions

void VXExportOptionsView::typeDidChange(ui::PopUpButton& sender)
{
    if (&sender == m_colorSpacePopUpButton.get()) {
        store(sender.titleOfSelectedItem(), kPreviousExportColorSpaceKey);
        return;
    }
    if (&sender != m_popUpButton.get())
        return;
    const auto types = VXBatchProcessing::saveTypes();
    const int index = sender.indexOfSelectedItem();
    if (index < 0 || index >= static_cast<int>(types.size()))
        return;
    m_type = types[index];
    if (m_type == gfx::ImageType::TIFF)
        m_tabView->selectTabAtIndex(2);
    else if (m_type == gfx::ImageType::JPEG || m_type == gfx::ImageType::JPEG2000)
        m_tabView->selectTabAtIndex(1);
    else
        m_tabView->selectTabAtIndex(0);
    store(m_type, kPreviousExportImageTypeKey);
    updatePanel();
}

void VXExportOptionsView::compressionDidChange(ui::PopUpButton& sender)
{
    setTIFFValue("Compression", sender.selectedTag());
    store(sender.titleOfSelectedItem(), kPreviousExportCompressionKey);
}

void VXExportOptionsView::depthDidChange(ui::PopUpButton& sender)
{
    store(sender.titleOfSelectedItem(), kPreviousExportDepthKey);
}

void VXExportOptionsView::qualityDidChange(ui::Slider& sender)
{
    const double quality = std::clamp(sender.doubleValue(), 0.0, 1.0);
    properties().set(kLossyCompressionQualityKey, quality);
    store(quality, kPreviousExportQualityKey);
    showQuality();
}

void VXExportOptionsView::showQuality()
{
    const double quality = std::clamp(m_qualitySlider->doubleValue(), 0.0, 1.0);
    if (m_qualityValueTextField)
        m_qualityValueTextField->setStringValue(std::to_string(std::lround(quality * 100)));
}

void VXExportOptionsView::sharpenPopupChangedValue(ui::PopUpButton& sender)
{
    store(sender.selectedTag(), kPreviousExportSharpenLevelKey);
}

// --- Resolution

void VXExportOptionsView::changeResolutionValue(std::optional<int64_t> resolution)
{
    if (!resolution)
        resolution = storedInteger(kPreviousExportResolutionKey);
    m_resolutionTextField->setStringValue(integerText(resolution ? *resolution : kDefaultResolution));
    controlTextDidChange(*m_resolutionTextField);
}

void VXExportOptionsView::changeResolutionUnitValue(std::optional<int64_t> unit)
{
    if (!unit)
        unit = storedInteger(kPreviousExportResolutionUnitKey);
    // Centimetres when said so; any other unit is read as inches, the resolution unit's default.
    if (!unit || *unit == kResolutionUnitCentimeter)
        m_resolutionUnitsPopupButton->selectItemAtIndex(0);
    else
        m_resolutionUnitsPopupButton->selectItemAtIndex(1);
    resolutionUnitDidChange(*m_resolutionUnitsPopupButton);
}

void VXExportOptionsView::resolutionUnitDidChange(ui::PopUpButton& sender)
{
    const int64_t unit = sender.selectedTag();
    setTIFFValue("ResolutionUnit", unit);
    store(unit, kPreviousExportResolutionUnitKey);
    updateDPIMetadata();
}

void VXExportOptionsView::updateDPIMetadata()
{
    const base::Value tiff = tiffDictionary();
    int64_t dpi = wholeNumberOf(tiff["XResolution"]).value_or(0);
    if (tiff["ResolutionUnit"].asInt() == kResolutionUnitCentimeter)
        dpi = static_cast<int64_t>(static_cast<double>(dpi) * 2.54);
    properties().set(kDPIWidthKey, dpi);
    properties().set(kDPIHeightKey, dpi);
}

// --- Size fields

void VXExportOptionsView::controlTextDidChange(ui::TextField& field)
{
    const int64_t value = wholeNumber(field.stringValue());
    if (&field == m_resolutionTextField.get()) {
        // An empty or zero resolution is left out until a real one is typed.
        if (value < 1)
            return;
        setTIFFValue("XResolution", value);
        setTIFFValue("YResolution", value);
        store(value, kPreviousExportResolutionKey);
        updateDPIMetadata();
        return;
    }
    if (&field == m_widthTextField.get() || &field == m_heightTextField.get())
        field.setTextColor(value <= kMaximumSide ? std::nullopt : std::optional<gfx::Color>(kOverLimitColor));
}

void VXExportOptionsView::showSide(int64_t stored, int landscapeSide, int otherSide, bool landscape)
{
    m_widthFormatter->setMaximumValue(VXUnsignedIntegerFormatter::kDefaultMaximum);
    m_heightFormatter->setMaximumValue(VXUnsignedIntegerFormatter::kDefaultMaximum);
    const int64_t side = stored >= 1 ? std::min(stored, kMaximumSide) : (landscape ? landscapeSide : otherSide);
    m_heightTextField->setStringValue(integerText(side));
    m_heightTextField->setTextColor(std::nullopt);
    m_heightTextField->setEnabled(true);
    m_heightTextField->setHidden(false);
    m_widthTextField->setHidden(true);
    m_xView->setHidden(true);
    m_sizeLabel->setHidden(true);
}

void VXExportOptionsView::validateWidthAndHeightLabels()
{
    const bool landscape = m_origWidth > m_origHeight;
    switch (m_dimensionsPopup->selectedTag()) {
    case LongSide:
        showSide(storedInteger(kPreviousExportLongSideKey).value_or(0), m_origWidth, m_origHeight, landscape);
        break;
    case ShortSide:
        showSide(storedInteger(kPreviousExportShortSideKey).value_or(0), m_origHeight, m_origWidth, landscape);
        break;
    case WidthAndHeight: {
        m_widthFormatter->setMaximumValue(VXUnsignedIntegerFormatter::kDefaultMaximum);
        m_heightFormatter->setMaximumValue(VXUnsignedIntegerFormatter::kDefaultMaximum);
        int64_t width = m_origWidth, height = m_origHeight;
        if (auto text = storedString(kPreviousExportDimensionsSizeKey))
            if (auto size = sizeFromString(*text)) {
                width = std::min<int64_t>(static_cast<int64_t>(size->width), kMaximumSide);
                height = std::min<int64_t>(static_cast<int64_t>(size->height), kMaximumSide);
            }
        m_widthTextField->setStringValue(integerText(width));
        m_heightTextField->setStringValue(integerText(height));
        for (auto field : { m_widthTextField, m_heightTextField }) {
            field->setTextColor(std::nullopt);
            field->setEnabled(true);
            field->setHidden(false);
        }
        m_xView->setHidden(false);
        m_sizeLabel->setHidden(false);
        break;
    }
    default:
        m_widthFormatter->setMaximumValue(std::max(1, m_origWidth));
        m_heightFormatter->setMaximumValue(std::max(1, m_origHeight));
        m_widthTextField->setStringValue(integerText(m_origWidth));
        m_heightTextField->setStringValue(integerText(m_origHeight));
        for (auto field : { m_widthTextField, m_heightTextField }) {
            field->setTextColor(std::nullopt);
            field->setEnabled(false);
            field->setHidden(false);
        }
        m_xView->setHidden(false);
        m_sizeLabel->setHidden(false);
        break;
    }
}

void VXExportOptionsView::resizePopupChangedValue(ui::PopUpButton& sender)
{
    for (auto field : { m_widthTextField, m_heightTextField })
        if (wholeNumber(field->stringValue()) > kMaximumSide) {
            field->setStringValue(integerText(kMaximumSide));
            field->setTextColor(std::nullopt);
        }
    sizeValuesChanged(m_previousResizeType);
    validateWidthAndHeightLabels();
    const int mode = static_cast<int>(sender.selectedTag());
    store(static_cast<int64_t>(mode), kPreviousExportDimensionTypeKey);
    m_previousResizeType = mode;
}

void VXExportOptionsView::sizeValuesChanged(int resizeType)
{
    const int64_t width = wholeNumber(m_widthTextField->stringValue());
    const int64_t height = wholeNumber(m_heightTextField->stringValue());
    switch (resizeType) {
    case LongSide:
        store(height, kPreviousExportLongSideKey);
        break;
    case ShortSide:
        store(height, kPreviousExportShortSideKey);
        break;
    case WidthAndHeight:
        store(stringFromSize(gfx::Size(static_cast<double>(width), static_cast<double>(height))),
              kPreviousExportDimensionsSizeKey);
        break;
    default:
        break;
    }
}

std::string VXExportOptionsView::stringFromSize(gfx::Size size)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "{%.17g, %.17g}", size.width, size.height);
    return buffer;
}

std::optional<gfx::Size> VXExportOptionsView::sizeFromString(const std::string& text)
{
    double width = 0, height = 0;
    char close = 0;
    if (std::sscanf(text.c_str(), " {%lf ,%lf %c", &width, &height, &close) != 3 || close != '}')
        return std::nullopt;
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0)
        return std::nullopt;
    return gfx::Size(width, height);
}
