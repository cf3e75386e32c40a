#include "VXSolvaneBatchProcessViewController.h"

#include "Common/QWCommon.h"
#include "VXSolvaneBatchProcessingController.h"

#include "DispatchQueue.h"
#include "GraphicsContext.h"
#include "Image.h"
#include "Modal/Alert.h"
#include "Path.h"
#include "Text.h"
#include "VXAbstractButton.h"
#include "VXSColor.h"
#include "VXSLocalization.h"

#include <algorithm>
#include <cmath>
#include <set>

const std::string VXSolvaneBatchProcessViewController::InterfaceName = "VXSolvaneBatchProcessViewController";

namespace {
const char* kFailedPathListCell = "FailedPathListCell";
std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key); }
} // namespace

// --- VXSolvaneBatchProgressIndicator

double VXSolvaneBatchProgressIndicator::fillFraction() const
{
    const double range = maxValue() - minValue();
    const double fraction = (currentValue() - minValue()) / range;
    // An empty range (no images) or values that are not numbers draw no fill.
    if (!std::isfinite(range) || range <= 0 || !std::isfinite(fraction))
        return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

void VXSolvaneBatchProgressIndicator::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    const ui::Rect b = bounds();
    const double radius = b.height() / 2;
    context.saveGState();
    context.clipToPath(gfx::Path::roundedRect(b, radius, radius));
    context.setFillColor(gfx::Color(0, 0, 0, 1));
    context.fillRect(b);
    const double width = b.width() * fillFraction();
    if (width > 0) {
        context.setFillColor(gfx::Color(1.0, 137 / 255.0, 24 / 255.0, 1));
        context.fillPath(gfx::Path::roundedRect({ b.x(), b.y(), width, b.height() }, radius, radius));
    }
    context.restoreGState();
}

// --- VXSolvaneBatchProcessFailedPathCell

VXSolvaneBatchProcessFailedPathCell::VXSolvaneBatchProcessFailedPathCell(ui::Rect frame)
    : ui::View(frame)
{
}

std::shared_ptr<VXSolvaneBatchProcessFailedPathCell> VXSolvaneBatchProcessFailedPathCell::create(ui::Rect frame)
{
    auto cell = std::make_shared<VXSolvaneBatchProcessFailedPathCell>(frame);
    cell->m_background = std::make_shared<VXSView>(cell->bounds());
    cell->m_background->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    cell->addSubview(cell->m_background);
    cell->m_textField = ui::TextField::label("", { 12, 7, frame.width() - 24, frame.height() - 14 });
    cell->m_textField->setTextColor(VXSColor::vxColorWithRed(210, 210, 210, 1));
    cell->m_textField->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    cell->addSubview(cell->m_textField);
    return cell;
}

void VXSolvaneBatchProcessFailedPathCell::configureForIndex(size_t index, const std::string& url)
{
    const double white = (index % 2 == 1 ? 48 : 40) / 255.0;
    m_background->setBackgroundColor(gfx::Color(white, white, white, 1));
    m_textField->setStringValue(!url.empty() && url.front() == '/' ? url.substr(1) : url);
    if (auto d = delegate.lock())
        d->requestAdjustRowHeight(intrinsicHeight(), index);
}

double VXSolvaneBatchProcessFailedPathCell::intrinsicHeight() const
{
    const std::string text = m_textField->stringValue().empty() ? std::string("X") : m_textField->stringValue();
    return gfx::Text::measure(text, m_textField->font()).height + 15;
}

// --- VXSolvaneBatchProcessViewController

std::shared_ptr<VXSolvaneBatchProcessViewController> VXSolvaneBatchProcessViewController::create()
{
    return std::shared_ptr<VXSolvaneBatchProcessViewController>(new VXSolvaneBatchProcessViewController());
}

VXSolvaneBatchProcessViewController::VXSolvaneBatchProcessViewController()
    : VXBatchProcessViewController(InterfaceName)
{
}

void VXSolvaneBatchProcessViewController::setProcessingController(
    const std::shared_ptr<VXSolvaneBatchProcessingController>& engine)
{
    m_engine = engine;
    std::weak_ptr<VXSolvaneBatchProcessingController> weak = engine;
    cancelRunHandler = [weak] {
        if (auto e = weak.lock())
            e->cancelProcessing();
    };
}

std::shared_ptr<VXBatchProgressIndicator> VXSolvaneBatchProcessViewController::makeProgressIndicator(ui::Rect frame)
{
    return std::make_shared<VXSolvaneBatchProgressIndicator>(frame);
}

void VXSolvaneBatchProcessViewController::buildControls(const ui::ViewPtr& root)
{
    auto self = std::static_pointer_cast<VXSolvaneBatchProcessViewController>(shared_from_this());
    // The placeholder shows over the preview while there is no image to show.
    m_placeholder = std::make_shared<VXSView>(previewImageView()->frame());
    m_placeholder->setBackgroundColor(gfx::Color(0, 0, 0, 1));
    m_placeholder->setHidden(true);
    processingContainer()->addSubview(m_placeholder);

    m_failedPathsContainer = std::make_shared<VXSView>(root->bounds());
    m_failedPathsContainer->setBackgroundColor(VXSColor::vxColorWithRed(30, 30, 30, 1));
    auto title = std::make_shared<VXLocalizedTextField>(ui::Rect(40, 510, 880, 24), "These files were not processed:");
    title->setTextColor(VXSColor::vxColorWithRed(230, 230, 230, 1));
    m_failedPathsContainer->addSubview(title);
    auto [table, scroll] = ui::TableView::createInScrollView({ 40, 70, 880, 430 });
    m_failedPathsTableView = table;
    table->setIntercellSpacing(0);
    table->setDataSource(self);
    table->setDelegate(self);
    m_failedPathsContainer->addSubview(scroll);
    auto ok = std::make_shared<VXAbstractButton>(ui::Rect(800, 20, 150, 32), localized("OK"));
    ok->setTarget(self, &VXSolvaneBatchProcessViewController::failedPathsOkButtonPressed);
    m_failedPathsContainer->addSubview(ok);
    m_failedPathsContainer->setHidden(true);
    root->addSubview(m_failedPathsContainer);
}

void VXSolvaneBatchProcessViewController::startProcessing()
{
    view();
    setDestinationPaths({});
    completionContainer()->setHidden(true);
    processingContainer()->setHidden(false);
    const auto urls = m_engine ? m_engine->imageUrls() : std::vector<std::string>();
    progressIndicator()->setMaxValue(static_cast<double>(urls.size()));
    progressIndicator()->setMinValue(0);
    progressIndicator()->setCurrentValue(0);
    updateMainImage({});
    if (auto window = view()->window())
        window->makeFirstResponder(progressIndicator());
    updateStatusLabel();
    m_writtenPaths.clear();
    if (!m_engine) {
        runCompleted(false);
        return;
    }
    setRunning(true);
    std::weak_ptr<VXSolvaneBatchProcessViewController> weak
        = std::static_pointer_cast<VXSolvaneBatchProcessViewController>(shared_from_this());
    m_engine->processImagesWithImageStartProcessBlock(
        [weak](const std::string& source, const std::string& destination) {
            base::DispatchQueue::main()->async([weak, source, destination] {
                if (auto me = weak.lock())
                    me->imageStarted(source, destination);
            });
        },
        [weak](const std::string& source, int64_t index, bool success, const std::optional<VXBatchError>& error,
               bool* stop) {
            if (auto me = weak.lock())
                me->imageEnded(source, index, success, error, stop);
        },
        [weak](bool finished) {
            if (auto me = weak.lock())
                me->runCompleted(finished);
        });
}

void VXSolvaneBatchProcessViewController::imageStarted(const std::string& source, const std::string& destination)
{
    imagePathLabel()->setStringValue(source);
    destPathLabel()->setStringValue(destination);
    m_writtenPaths.push_back(destination);
    if (!m_engine)
        return;
    const ui::Size size = previewImageView() ? previewImageView()->bounds().size : ui::Size();
    std::weak_ptr<VXSolvaneBatchProcessViewController> weak
        = std::static_pointer_cast<VXSolvaneBatchProcessViewController>(shared_from_this());
    // The source's thumbnail first, then its preview with the preset; either is dropped once
    // the labels have moved on to another image.
    auto show = [weak, source](const gfx::Image& image) {
        base::DispatchQueue::main()->async([weak, source, image] {
            auto me = weak.lock();
            if (me && me->imagePathLabel()->stringValue() == source)
                me->updateMainImage(image);
        });
    };
    m_engine->getThumbnailWithSize(size, show, show);
}

void VXSolvaneBatchProcessViewController::imageEnded(const std::string& source, int64_t index, bool success,
                                                     const std::optional<VXBatchError>& error, bool* stop)
{
    if (success) {
        m_succesfullyProcessedUrls.push_back(source);
    } else {
        auto alert = std::make_shared<ui::Alert>();
        alert->setMessageText(error ? error->localizedDescription : localized("Can't open image at selected path"));
        alert->setInformativeText(source);
        alert->addButtonWithTitle(localized("Continue"));
        alert->addButtonWithTitle(localized("Stop"));
        const int response = alert->runModal();
        if (stop)
            *stop = response == ui::AlertSecondButtonReturn;
    }
    progressIndicator()->setCurrentValue(static_cast<double>(index + 1));
    updateStatusLabel();
}

void VXSolvaneBatchProcessViewController::runCompleted(bool finished)
{
    setRunning(false);
    const std::set<std::string> succeeded(m_succesfullyProcessedUrls.begin(), m_succesfullyProcessedUrls.end());
    m_failedToProcessUrls.clear();
    for (const auto& url : m_engine ? m_engine->imageUrls() : std::vector<std::string>())
        if (!succeeded.count(url))
            m_failedToProcessUrls.push_back(url);
    setDestinationPaths(finished ? m_writtenPaths : std::vector<std::string>());
    QWCommon::sendEditImageGAEventBatchProcessed(finished);
    showCompletionView(finished);
}

std::string VXSolvaneBatchProcessViewController::completionTextWithCounts(size_t written, size_t failed)
{
    // The localized form holds the two counts as "%1$ld" (written) and "%2$ld" (failed).
    std::string text = localized("Batch completed: %1$ld written, %2$ld failed");
    auto put = [&text](const std::string& marker, size_t value) {
        const auto at = text.find(marker);
        if (at != std::string::npos)
            text.replace(at, marker.size(), std::to_string(value));
    };
    put("%1$ld", written);
    put("%2$ld", failed);
    return text;
}

void VXSolvaneBatchProcessViewController::showCompletionView(bool finished)
{
    completionContainer()->setHidden(false);
    // A run that went through its list but failed on some images says how many were
    // written and how many failed; success is claimed only when nothing failed.
    const size_t written = m_succesfullyProcessedUrls.size(), failed = m_failedToProcessUrls.size();
    std::string text = localized(finished ? "Batch completed successfully" : "Batch processing has been canceled");
    if (finished && failed > 0)
        text = completionTextWithCounts(written, failed);
    completionTextfield()->setStringValue(text);
    completionImage()->setImage(gfx::Image::named(finished && failed == 0 ? "icon_batch_success" : "icon_batch_cancel"));
    m_placeholder->setHidden(true);
}

void VXSolvaneBatchProcessViewController::okButtonPressed(ui::Control& sender)
{
    completionContainer()->setHidden(true);
    processingContainer()->setHidden(true);
    if (!m_failedToProcessUrls.empty()) {
        m_failedPathsContainer->setHidden(false);
        m_failedPathsTableView->reloadData();
        return;
    }
    VXBatchProcessViewController::okButtonPressed(sender);
}

void VXSolvaneBatchProcessViewController::failedPathsOkButtonPressed(ui::Control& sender)
{
    VXBatchProcessViewController::okButtonPressed(sender);
}

void VXSolvaneBatchProcessViewController::closeButtonPressed()
{
    if (m_failedPathsContainer->isHidden()) {
        cancelButtonPressed(*cancelButton());
        return;
    }
    if (completionHandler)
        completionHandler(true);
}

void VXSolvaneBatchProcessViewController::updateMainImage(const gfx::Image& image)
{
    VXBatchProcessViewController::updateMainImage(image);
    if (!m_placeholder)
        return;
    if (!image.isEmpty()) {
        m_placeholder->setHidden(true);
    } else {
        m_placeholder->setAlphaValue(1);
        m_placeholder->setHidden(false);
    }
}

// --- Failed-files list

size_t VXSolvaneBatchProcessViewController::numberOfRowsInTableView(ui::TableView&)
{
    return m_failedToProcessUrls.size();
}

ui::ViewPtr VXSolvaneBatchProcessViewController::viewForRow(ui::TableView& table, size_t row)
{
    auto cell = std::dynamic_pointer_cast<VXSolvaneBatchProcessFailedPathCell>(table.makeViewWithIdentifier(kFailedPathListCell));
    if (!cell)
        cell = VXSolvaneBatchProcessFailedPathCell::create();
    cell->setIdentifier(kFailedPathListCell);
    cell->delegate = std::static_pointer_cast<VXSolvaneBatchProcessViewController>(shared_from_this());
    if (row < m_failedToProcessUrls.size())
        cell->configureForIndex(row, m_failedToProcessUrls[row]);
    return cell;
}

std::optional<double> VXSolvaneBatchProcessViewController::heightOfRow(ui::TableView&, size_t row)
{
    if (auto it = m_rowHeights.find(row); it != m_rowHeights.end())
        return it->second;
    return row == 0 ? 42.0 : 38.0;
}

bool VXSolvaneBatchProcessViewController::shouldSelectRow(ui::TableView&, size_t)
{
    return false;
}

void VXSolvaneBatchProcessViewController::requestAdjustRowHeight(double height, size_t index)
{
    if (!std::isfinite(height) || height <= 0)
        return;
    auto it = m_rowHeights.find(index);
    if (it != m_rowHeights.end() && it->second == height)
        return;
    m_rowHeights[index] = height;
    if (m_failedPathsTableView)
        m_failedPathsTableView->noteHeightOfRowsWithIndexesChanged({ index });
}
