#include "VXBatchOptionsViewController.h"

#include "InterfaceBuilder.h"
#include "Modal/ModalSession.h"
#include "Modal/OpenPanel.h"
#include "VXAbstractButton.h"
#include "VXBatchProcessing.h"
#include "VXSColor.h"
#include "VXSLocalization.h"

#include <algorithm>
#include <cmath>

namespace {
std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key); }

std::string numberText(double value)
{
    if (!std::isfinite(value))
        return "0";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}
} // namespace

VXBatchOptionsViewController::VXBatchOptionsViewController(std::string interfaceName)
    : ui::ViewController(std::move(interfaceName))
{
    m_options = newBatchOptions();
}

VXBatchOptionsViewController::~VXBatchOptionsViewController() = default;

std::shared_ptr<VXBatchOptions> VXBatchOptionsViewController::newBatchOptions() const
{
    return VXBatchOptions::create();
}

void VXBatchOptionsViewController::setBatchOptions(const std::shared_ptr<VXBatchOptions>& options)
{
    m_options = options ? options : newBatchOptions();
    if (isViewLoaded())
        adjustUI();
}

void VXBatchOptionsViewController::setOriginalFileName(const std::string& name)
{
    m_originalFileName = name;
    if (isViewLoaded())
        adjustUI();
}

std::vector<std::string> VXBatchOptionsViewController::saveTypes() const
{
    return VXBatchProcessing::saveTypes();
}

std::vector<std::string> VXBatchOptionsViewController::readableSaveTypes() const
{
    return VXBatchProcessing::readableSaveTypesForSaveTypes(saveTypes());
}

std::shared_ptr<VXLocalizedTextField> VXBatchOptionsViewController::makeLabel(const ui::ViewPtr& parent, ui::Rect frame,
                                                                             const std::string& key)
{
    auto label = std::make_shared<VXLocalizedTextField>(frame, key);
    label->setTextColor(VXSColor::vxColorWithRed(200, 200, 200, 1));
    parent->addSubview(label);
    return label;
}

std::shared_ptr<ui::TextField> VXBatchOptionsViewController::makeField(const ui::ViewPtr& parent, ui::Rect frame)
{
    auto field = std::make_shared<ui::TextField>(frame);
    field->setEditable(true);
    field->setBezeled(true);
    parent->addSubview(field);
    return field;
}

void VXBatchOptionsViewController::loadView()
{
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 960, 570));
    buildCommonControls(root);
    buildControls(root);
    setView(root);
}

void VXBatchOptionsViewController::buildCommonControls(const ui::ViewPtr& root)
{
    auto self = std::static_pointer_cast<VXBatchOptionsViewController>(shared_from_this());
    std::shared_ptr<ui::TextFieldDelegate> delegate = self;

    // Output type and quality.
    makeLabel(root, { 20, 385, 120, 20 }, "Format:");
    m_typePopupButton = std::make_shared<ui::PopUpButton>(ui::Rect(140, 380, 200, 26));
    m_typePopupButton->addItemsWithTitles(readableSaveTypes());
    m_typePopupButton->setTarget(self, &VXBatchOptionsViewController::typeChanged);
    root->addSubview(m_typePopupButton);
    m_jpegQualitySlider = std::make_shared<VXSSliderView>(ui::Rect(20, 345, 320, 26), 0, 100, 80);
    m_jpegQualitySlider->setTitle(localized("Quality"));
    root->addSubview(m_jpegQualitySlider);
    // TIFF's own options take the quality's place.
    m_tiffLabel = makeLabel(root, { 20, 350, 120, 20 }, "Compression:");
    m_tiffCompressionPopupButton = std::make_shared<ui::PopUpButton>(ui::Rect(140, 345, 95, 26));
    auto item = [](const std::string& title, int64_t tag) {
        ui::PopUpItem made;
        made.title = title;
        made.tag = tag;
        return made;
    };
    m_tiffCompressionPopupButton->addItem(item(localized("None"), 1));
    m_tiffCompressionPopupButton->addItem(item("LZW", 5));
    m_tiffCompressionPopupButton->addItem(item("ZIP", 8));
    m_tiffCompressionPopupButton->setTarget(self, &VXBatchOptionsViewController::tiffCompressionChanged);
    root->addSubview(m_tiffCompressionPopupButton);
    m_depthPopupButton = std::make_shared<ui::PopUpButton>(ui::Rect(245, 345, 95, 26));
    m_depthPopupButton->addItem(item(localized("8 bits"), 8));
    m_depthPopupButton->addItem(item(localized("16 bits"), 16));
    m_depthPopupButton->setTarget(self, &VXBatchOptionsViewController::depthChanged);
    root->addSubview(m_depthPopupButton);

    // Colour space.
    m_colorSpaceLabel = makeLabel(root, { 20, 322, 120, 20 }, "Color Space:");
    m_colorSpacePopupButton = std::make_shared<ui::PopUpButton>(ui::Rect(140, 318, 200, 24));
    m_colorSpacePopupButton->addItemsWithTitles({ "sRGB", "Adobe RGB", "ProPhoto RGB", localized("Original") });
    m_colorSpacePopupButton->setTarget(self, &VXBatchOptionsViewController::colorSpaceChanged);
    root->addSubview(m_colorSpacePopupButton);

    // Size.
    makeLabel(root, { 20, 295, 120, 20 }, "Size:");
    m_sizeModePopupButton = std::make_shared<ui::PopUpButton>(ui::Rect(140, 290, 200, 26));
    m_sizeModePopupButton->addItemsWithTitles(
        { localized("Original size"), localized("Long edge"), localized("Short edge"), localized("Width and height") });
    m_sizeModePopupButton->setTarget(self, &VXBatchOptionsViewController::sizeModeChanged);
    root->addSubview(m_sizeModePopupButton);
    m_longEdgeTextField = makeField(root, { 140, 255, 90, 24 });
    m_shortEdgeTextField = makeField(root, { 140, 255, 90, 24 });
    m_dimensionsWidthTextField = makeField(root, { 140, 255, 90, 24 });
    m_dimensionsHeightTextField = makeField(root, { 250, 255, 90, 24 });

    // Naming.
    makeLabel(root, { 500, 485, 120, 20 }, "Prefix:");
    m_prefixStringLabel = makeField(root, { 620, 482, 200, 24 });
    m_prefixCounterLabel = makeField(root, { 830, 482, 90, 24 });
    makeLabel(root, { 500, 450, 120, 20 }, "File name:");
    m_basenameStringLabel = makeField(root, { 620, 447, 200, 24 });
    m_basenameCounterLabel = makeField(root, { 830, 447, 90, 24 });
    makeLabel(root, { 500, 415, 120, 20 }, "Suffix:");
    m_suffixStringLabel = makeField(root, { 620, 412, 200, 24 });
    m_suffixCounterLabel = makeField(root, { 830, 412, 90, 24 });
    for (const auto& field : { m_longEdgeTextField, m_shortEdgeTextField, m_dimensionsWidthTextField,
                               m_dimensionsHeightTextField, m_prefixStringLabel, m_prefixCounterLabel,
                               m_basenameStringLabel, m_basenameCounterLabel, m_suffixStringLabel,
                               m_suffixCounterLabel })
        field->setDelegate(delegate);

    // Output folder.
    m_saveToTypeButton = std::make_shared<ui::Button>(ui::Rect(500, 330, 420, 24), localized("Save next to the original photos"),
                                                      ui::ButtonType::Switch);
    m_saveToTypeButton->setTarget(self, &VXBatchOptionsViewController::saveToSourceFolderChanged);
    root->addSubview(m_saveToTypeButton);
    m_chooseFolderButton = std::make_shared<VXAbstractButton>(ui::Rect(500, 290, 160, 30), localized("Choose Folder..."));
    m_chooseFolderButton->setTarget(self, &VXBatchOptionsViewController::chooseFolderButtonPressed);
    root->addSubview(m_chooseFolderButton);
    m_outputFolderPathLabel = makeLabel(root, { 530, 262, 410, 20 }, "");

    // Back and start.
    m_backButton = std::make_shared<VXAbstractButton>(ui::Rect(10, 20, 150, 32), localized("Back"));
    m_backButton->setTarget(self, &VXBatchOptionsViewController::backButtonPressed);
    root->addSubview(m_backButton);
    m_startButton = std::make_shared<VXAbstractButton>(ui::Rect(800, 20, 150, 32), localized("Start"));
    m_startButton->setTarget(self, &VXBatchOptionsViewController::startButtonPressed);
    root->addSubview(m_startButton);
}

void VXBatchOptionsViewController::adjustUI()
{
    if (!m_options || !isViewLoaded())
        return;
    const auto types = saveTypes();
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i] == m_options->saveType())
            m_typePopupButton->selectItemAtIndex(static_cast<int>(i));
    const bool lossy = m_options->saveType() == "public.jpeg" || m_options->saveType() == "public.jpeg-2000"
        || m_options->saveType() == "org.webmproject.webp";
    m_jpegQualitySlider->setEnabled(lossy);
    const bool tiff = m_options->saveType() == "public.tiff";
    m_jpegQualitySlider->setHidden(tiff);
    m_tiffLabel->setHidden(!tiff);
    m_tiffCompressionPopupButton->setHidden(!tiff);
    m_depthPopupButton->setHidden(!tiff);
    if (m_tiffCompressionPopupButton->indexOfItemWithTag(m_options->tiffCompression()) < 0)
        m_options->setTiffCompression(1);
    m_tiffCompressionPopupButton->selectItemWithTag(m_options->tiffCompression());
    if (tiff)
        m_depthPopupButton->selectItemWithTag(m_options->depth() == 16 ? 16 : 8);
    m_colorSpaceLabel->setHidden(!m_needsColorSpace);
    m_colorSpacePopupButton->setHidden(!m_needsColorSpace);
    m_colorSpacePopupButton->selectItemAtIndex(
        static_cast<int>(std::min<uint64_t>(m_options->colorSpaceType(), kOriginalColorSpaceType)));

    const uint64_t mode = std::min<uint64_t>(m_options->sizeToFitType(), 3);
    m_sizeModePopupButton->selectItemAtIndex(static_cast<int>(mode));
    m_longEdgeTextField->setHidden(mode != 1);
    m_shortEdgeTextField->setHidden(mode != 2);
    m_dimensionsWidthTextField->setHidden(mode != 3);
    m_dimensionsHeightTextField->setHidden(mode != 3);
    auto showNumber = [](const std::shared_ptr<ui::TextField>& field, double value) {
        if (!field->currentEditor())
            field->setStringValue(numberText(value));
    };
    showNumber(m_longEdgeTextField, m_options->longEdge());
    showNumber(m_shortEdgeTextField, m_options->shortEdge());
    showNumber(m_dimensionsWidthTextField, m_options->dimensions().width);
    showNumber(m_dimensionsHeightTextField, m_options->dimensions().height);

    auto showText = [](const std::shared_ptr<ui::TextField>& field, const std::string& text) {
        if (!field->currentEditor())
            field->setStringValue(text);
    };
    showText(m_prefixStringLabel, m_options->prefixNamingOptions()->stringValue());
    showText(m_basenameStringLabel, m_options->baseNameNamingOptions()->stringValue());
    showText(m_suffixStringLabel, m_options->suffixNamingOptions()->stringValue());
    auto counter = [](const std::shared_ptr<VXBatchNamingOptions>& part) {
        return part->hasCounter() ? std::to_string(part->counterStartValue()) : std::string();
    };
    showText(m_prefixCounterLabel, counter(m_options->prefixNamingOptions()));
    showText(m_basenameCounterLabel, counter(m_options->baseNameNamingOptions()));
    showText(m_suffixCounterLabel, counter(m_options->suffixNamingOptions()));

    m_saveToTypeButton->setState(m_options->chooseFolder() ? ui::ControlState::Off : ui::ControlState::On);
    m_chooseFolderButton->setEnabled(true);
}

void VXBatchOptionsViewController::setNeedsColorSpace(bool needs)
{
    m_needsColorSpace = needs;
    if (isViewLoaded())
        adjustUI();
}

int64_t VXBatchOptionsViewController::depthForType(const std::string& type, int64_t chosenDepth)
{
    if (type == "public.tiff")
        return chosenDepth == 16 ? 16 : 8;
    return type == "public.jpeg-2000" ? 16 : 8;
}

void VXBatchOptionsViewController::typeChanged(ui::Control&)
{
    const auto types = saveTypes();
    const int index = m_typePopupButton->indexOfSelectedItem();
    if (index >= 0 && static_cast<size_t>(index) < types.size())
        m_options->setSaveType(types[static_cast<size_t>(index)]);
    m_options->setDepth(depthForType(m_options->saveType(), m_depthPopupButton->selectedTag()));
    optionsDidChange();
    adjustUI();
}

void VXBatchOptionsViewController::colorSpaceChanged(ui::Control&)
{
    const int index = m_colorSpacePopupButton->indexOfSelectedItem();
    if (index < 0)
        return;
    m_options->setColorSpaceType(std::min<uint64_t>(static_cast<uint64_t>(index), kOriginalColorSpaceType));
    optionsDidChange();
    adjustUI();
}

void VXBatchOptionsViewController::tiffCompressionChanged(ui::Control&)
{
    m_options->setTiffCompression(m_tiffCompressionPopupButton->selectedTag());
    optionsDidChange();
    adjustUI();
}

void VXBatchOptionsViewController::depthChanged(ui::Control&)
{
    m_options->setDepth(depthForType(m_options->saveType(), m_depthPopupButton->selectedTag()));
    optionsDidChange();
    adjustUI();
}

void VXBatchOptionsViewController::sizeModeChanged(ui::Control&)
{
    const int index = m_sizeModePopupButton->indexOfSelectedItem();
    m_options->setSizeToFitType(index < 0 ? 0 : static_cast<uint64_t>(index));
    optionsDidChange();
    adjustUI();
}

void VXBatchOptionsViewController::saveToSourceFolderChanged(ui::Control&)
{
    const bool nextToOriginals = m_saveToTypeButton->state() == ui::ControlState::On;
    m_options->setChooseFolder(!nextToOriginals && !m_options->outputFolderPath().empty());
    optionsDidChange();
    adjustUI();
}

void VXBatchOptionsViewController::chooseFolderButtonPressed(ui::Control&)
{
    auto panel = ui::OpenPanel::openPanel();
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setCanCreateDirectories(true);
    panel->setAllowsMultipleSelection(false);
    if (!m_options->outputFolderPath().empty())
        panel->setDirectory(m_options->outputFolderPath());
    std::weak_ptr<VXBatchOptionsViewController> weak
        = std::static_pointer_cast<VXBatchOptionsViewController>(shared_from_this());
    auto answer = [weak, panel](int response) {
        auto me = weak.lock();
        if (!me || response != ui::ModalResponse::OK || panel->urls().empty())
            return;
        me->m_options->setOutputFolderPath(panel->urls().front());
        me->m_options->setChooseFolder(true);
        me->optionsDidChange();
        me->adjustUI();
    };
    auto window = view()->window();
    if (window)
        panel->beginSheetModalForWindow(window, answer);
    else
        answer(panel->runModal());
}

void VXBatchOptionsViewController::startButtonPressed(ui::Control&)
{
    if (auto window = view()->window())
        window->makeFirstResponder(nullptr);
    if (m_startCallback)
        m_startCallback(m_options);
}

void VXBatchOptionsViewController::backButtonPressed(ui::Control&)
{
    if (m_cancelCallback)
        m_cancelCallback();
}

void VXBatchOptionsViewController::controlTextDidEndEditing(ui::TextField& field, ui::TextMovement)
{
    for (const auto& [f, part] : { std::pair { m_prefixCounterLabel, m_options->prefixNamingOptions() },
                                   std::pair { m_basenameCounterLabel, m_options->baseNameNamingOptions() },
                                   std::pair { m_suffixCounterLabel, m_options->suffixNamingOptions() } })
        if (f.get() == &field && field.stringValue().empty())
            part->setHasCounter(false);
}
