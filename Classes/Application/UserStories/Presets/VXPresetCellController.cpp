#include "VXPresetCellController.h"

#include "Common/QWCommon.h"
#include "Common/VXPresetCreationWindow.h"

#include "Controls/ImageSetView.h"
#include "Controls/ImageView.h"
#include "Controls/TextField.h"
#include "Cursor.h"
#include "GraphicsContext.h"
#include "Event.h"
#include "FileManager.h"
#include "Modal/Alert.h"
#include "Modal/ModalSession.h"
#include "Modal/SavePanel.h"
#include "TrackingArea.h"
#include "VXAbstractBackgroundView.h"
#include "VXAbstractButton.h"
#include "VXPresetModelProtocol.h"
#include "VXPresetService.h"
#include "Service/Services/VXKeyEventService.h"
#include "VXSLocalization.h"
#include "VXSolvaneSliderView.h"
#include "VXSuperMenu.h"
#include "VXSuperMenuItem.h"
#include "VXSuperMenuSettings.h"
#include "ViewAnimator.h"
#include "Window.h"

#include <cmath>
#include <cstdlib>

// The cell's amount slider: the 0 to 1 amount shown as a percentage.
class VXPresetAmountSliderView : public VXSolvaneSliderView {
public:
    VXPresetAmountSliderView(ui::Rect frame)
        : VXSolvaneSliderView(frame, 0, 1, 1)
    {
        setFractionDigits(2);
        updateValueText();
    }
    std::string validateStringValue(const std::string& text) const override
    {
        return std::to_string(static_cast<int>(std::lround(std::strtod(text.c_str(), nullptr) * 100))) + "%";
    }
};

namespace {

std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key, {}); }

// The container: a dark face with a frame in the colour that marks the applied preset.
class VXPresetCellFrameView : public VXAbstractBackgroundView {
public:
    using VXAbstractBackgroundView::VXAbstractBackgroundView;
    gfx::Color frameColor = gfx::Color(0, 0, 0, 1);
    double frameWidth = 1;
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override
    {
        VXAbstractBackgroundView::draw(dirtyRect, context);
        const ui::Rect b = bounds();
        const double w = frameWidth;
        context.setFillColor(frameColor);
        context.fillRect({ b.origin.x, b.origin.y, b.size.width, w });
        context.fillRect({ b.origin.x, b.maxY() - w, b.size.width, w });
        context.fillRect({ b.origin.x, b.origin.y, w, b.size.height });
        context.fillRect({ b.maxX() - w, b.origin.y, w, b.size.height });
    }
};

// A shade over the top of the thumbnail, dark at the edge and clear further down, so the
// white name reads on any picture, a white wall or sky as well as a dark one.
class VXPresetNameShadeView : public ui::View {
public:
    using ui::View::View;
    bool isFlipped() const override { return true; }
    void draw(const ui::Rect&, gfx::GraphicsContext& context) override
    {
        const ui::Rect b = bounds();
        const gfx::Gradient shade({ { 0, gfx::Color(0, 0, 0, 0.6) }, { 0.6, gfx::Color(0, 0, 0, 0.45) }, { 1, gfx::Color(0, 0, 0, 0) } });
        context.saveGState();
        context.clipToRect(b);
        context.drawLinearGradient(shade, { b.midX(), b.minY() }, { b.midX(), b.maxY() });
        context.restoreGState();
    }
};

std::shared_ptr<VXAbstractButton> imageButton(const std::string& image, const std::string& pushed, ui::Rect frame)
{
    auto button = std::make_shared<VXAbstractButton>(frame);
    button->setImage(gfx::Image::named(image, frame.size));
    button->setPushedImage(gfx::Image::named(pushed, frame.size));
    button->setBordered(false);
    return button;
}

} // namespace

VXPresetCellController::VXPresetCellController()
    : ui::CollectionViewItem(ui::Rect(0, 0, kWidth, kHeight))
{
}

gfx::ImageSet VXPresetCellController::bottomShadowImage()
{
    // A shade darkening towards the bottom edge, drawn at standard and at double resolution.
    gfx::ImageSet set;
    for (double scale : { 1.0, 2.0 }) {
        gfx::Image image(int(std::lround((kWidth - 2) * scale)), int(std::lround(kBottomShadowHeight * scale)),
                         gfx::PixelFormat::RGBA8Premultiplied, scale);
        {
            gfx::GraphicsContext context(image);
            context.drawLinearGradient(gfx::Gradient(gfx::Color(0, 0, 0, 0), gfx::Color(0, 0, 0, 0.45)),
                                       { 0, kBottomShadowHeight }, { 0, 0 });
        }
        set.addRepresentation(image);
    }
    return set;
}

std::shared_ptr<VXPresetCellController> VXPresetCellController::create()
{
    auto cell = std::make_shared<VXPresetCellController>();
    cell->loadViews();
    return cell;
}

void VXPresetCellController::loadViews()
{
    auto self = std::static_pointer_cast<VXPresetCellController>(shared_from_this());
    // The cell is flipped: y grows downwards.
    auto container = std::make_shared<VXPresetCellFrameView>(ui::Rect(0, 0, kWidth, kHeight));
    container->setBackgroundColor(gfx::Color(0.16, 0.16, 0.16, 1));
    addSubview(container);
    auto image = std::make_shared<ui::ImageView>(ui::Rect(1, 1, kWidth - 2, kHeight - 2));
    image->setImageScaling(ui::ImageScaling::AxesIndependently);
    addSubview(image);
    addSubview(std::make_shared<VXPresetNameShadeView>(ui::Rect(1, 1, kWidth - 2, 34)));
    auto shadow = std::make_shared<VXAbstractBackgroundView>(ui::Rect(1, kHeight - 47, kWidth - 2, 46));
    shadow->setBackgroundColor(gfx::Color(0, 0, 0, 0.55));
    shadow->setHidden(true);
    addSubview(shadow);
    auto name = ui::TextField::label("", ui::Rect(8, 6, kWidth - 60, 18));
    name->setTextColor(gfx::Color(1, 1, 1, 1));
    addSubview(name);
    auto star = imageButton("picker_star", "picker_star_on", ui::Rect(kWidth - 48, 5, 18, 18));
    star->setAlphaValue(0);
    star->setTarget(self, &VXPresetCellController::favoriteAction);
    addSubview(star);
    auto more = imageButton("arrow_down", "arrow_down_on", ui::Rect(kWidth - 26, 5, 18, 18));
    more->setAlphaValue(0);
    more->setTarget(self, &VXPresetCellController::showMoreAction);
    addSubview(more);
    auto amountBox = std::make_shared<ui::View>(ui::Rect(1, kHeight - 36, kWidth - 2, 30));
    amountBox->setHidden(true);
    addSubview(amountBox);
    auto amountFont = ui::TextField::label("", {});
    auto slider = std::make_shared<VXPresetAmountSliderView>(ui::Rect(6, 2, kWidth - 14, 26));
    amountBox->addSubview(slider);

    containerView = container;
    imageView = image;
    shadowView = shadow;
    nameTextField = name;
    favoriteButton = star;
    moreButton = more;
    showContextMenuButton = more;
    amountContainer = amountBox;
    amountSliderView = slider;
    textFieldAmount = amountFont;

    bottomShadowView = std::make_shared<ui::ImageSetView>(ui::Rect(1, kHeight - 1 - kBottomShadowHeight, kWidth - 2, kBottomShadowHeight));
    bottomShadowView->setImageScaling(ui::ImageScaling::AxesIndependently);
    bottomShadowView->setImageSet(bottomShadowImage());
    if (VXKeyEventService::isExtensionBuild()) {
        // Only the high-resolution drawings of the shade are kept.
        gfx::ImageSet shade = bottomShadowView->imageSet();
        for (size_t i = shade.representations().size(); i-- > 0;) {
            const gfx::Image& representation = shade.representations()[i];
            if (representation.pixelWidth() == int(std::lround(representation.size().width)))
                shade.removeRepresentation(i);
        }
        bottomShadowView->setImageSet(shade);
        addSubview(bottomShadowView);
    }

    addTrackingArea(std::make_shared<ui::TrackingArea>(
        bounds(), ui::TrackingArea::MouseEnteredAndExited | ui::TrackingArea::ActiveInActiveApp | ui::TrackingArea::InVisibleRect,
        self));

    slider->setTitleFont(amountFont->font());
    std::weak_ptr<VXPresetCellController> weakSelf = self;
    std::weak_ptr<VXPresetAmountSliderView> weakSlider = slider;
    slider->setSliderDidChangeValueBlock([weakSelf, weakSlider](double value) {
        auto cell = weakSelf.lock();
        auto slider = weakSlider.lock();
        if (!cell || !slider)
            return;
        // The last change of a drag is the one made once the knob was let go.
        const bool lastChange = !slider->slider()->isTracking();
        if (auto delegate = cell->delegate())
            delegate->presetCellOpacityDidChange(*cell, value, lastChange);
    });
    update();
}

void VXPresetCellController::setRepresentedObject(const std::shared_ptr<VXPresetModelProtocol>& preset)
{
    m_representedObject = preset;
    if (auto name = nameTextField.lock())
        name->setStringValue(preset ? preset->name() : std::string());
}

gfx::Color VXPresetCellController::frameColor() const
{
    auto container = std::dynamic_pointer_cast<VXPresetCellFrameView>(containerView.lock());
    return container ? container->frameColor : gfx::Color(0, 0, 0, 1);
}

void VXPresetCellController::setFrameColor(const gfx::Color& color)
{
    if (auto container = std::dynamic_pointer_cast<VXPresetCellFrameView>(containerView.lock())) {
        container->frameColor = color;
        container->frameWidth = 1;
        container->setNeedsDisplay(true);
    }
}

void VXPresetCellController::setPushed(bool pushed)
{
    m_pushed = pushed;
    auto delegate = m_delegate.lock();
    auto slider = amountSliderView.lock();
    auto more = showContextMenuButton.lock();
    auto shadow = shadowView.lock();
    auto amountBox = amountContainer.lock();
    if (pushed) {
        if (delegate && delegate->respondsToPresetCellOpacityDidSet() && slider)
            slider->setObjectValue(base::Value(delegate->presetCellOpacityDidSet(*this, true)));
        setFrameColor(selectionColor());
        if (more)
            more->setAlphaValue(1);
        if (shadow)
            shadow->setHidden(false);
        if (amountBox)
            amountBox->setHidden(false);
        if (delegate && delegate->respondsToPresetCellOpacityDidSet() && slider)
            slider->setObjectValue(base::Value(delegate->presetCellOpacityDidSet(*this, false)));
    } else {
        setFrameColor(gfx::Color(0, 0, 0, 1));
        if (more)
            more->setAlphaValue(0);
        if (shadow)
            shadow->setHidden(true);
        if (amountBox)
            amountBox->setHidden(true);
    }
}

void VXPresetCellController::setIsFavorite(bool favorite)
{
    m_isFavorite = favorite;
    if (auto name = nameTextField.lock())
        name->setTextColor(favorite ? selectionColor() : gfx::Color(1, 1, 1, 1));
    if (auto star = favoriteButton.lock()) {
        star->setPushed(favorite);
        if (favorite)
            star->setAlphaValue(1);
    }
    update();
}

void VXPresetCellController::setEditable(bool editable)
{
    m_editable = editable;
    update();
}

void VXPresetCellController::update()
{
    auto more = moreButton.lock();
    if (!more)
        return;
    if (m_editable) {
        const std::string name = m_isFavorite ? "arrow_down_on" : "arrow_down";
        more->setImage(gfx::Image::named(name, more->frame().size));
    } else {
        more->setImage({});
    }
}

void VXPresetCellController::favoriteAction(ui::Control&)
{
    const bool flag = !m_isFavorite;
    if (auto delegate = m_delegate.lock())
        delegate->presetCellFavoriteDidClick(*this, flag);
    setIsFavorite(flag);
}

void VXPresetCellController::showMoreAction(ui::Control& sender)
{
    if (m_editable) {
        showContextMenu(sender.shared_from_this() ? std::static_pointer_cast<ui::View>(sender.shared_from_this()) : nullptr,
                        nullptr);
        return;
    }
    // A built-in preset has no menu: the click selects the cell like any other.
    const ui::Point location = sender.convertPointToView(ui::Point { 1, 1 }, nullptr);
    mouseDown(*ui::Event::mouse(ui::EventType::LeftMouseDown, location, window()));
}

void VXPresetCellController::mouseDown(const ui::Event& event)
{
    ++m_selectionClicks;
    ui::CollectionViewItem::mouseDown(event);
}

void VXPresetCellController::rightMouseDown(const ui::Event& event)
{
    if (!m_editable)
        return;
    showContextMenu(std::static_pointer_cast<ui::View>(shared_from_this()), ui::Event::create(event.data()));
}

void VXPresetCellController::showContextMenu(const ui::ViewPtr& from, const ui::EventPtr& event)
{
    if (!m_contextMenu) {
        m_contextMenu = std::make_shared<VXSuperMenu>();
        QWCommon::setupMenuWithBrightStyle(m_contextMenu);
        std::weak_ptr<VXPresetCellController> weakSelf = std::static_pointer_cast<VXPresetCellController>(shared_from_this());
        m_contextMenu->setCloseCallback([weakSelf] {
            if (auto cell = weakSelf.lock())
                cell->mouseLeft();
        });
    }
    if (m_contextMenu->itemArray().empty()) {
        auto self = std::static_pointer_cast<VXPresetCellController>(shared_from_this());
        std::weak_ptr<VXPresetCellController> weakSelf = self;
        auto add = [&](MenuTag tag, const std::string& title) {
            auto item = VXSuperMenuItem::create(localized(title), "itemSelected:", self);
            item->setTag(tag);
            item->onAction = [weakSelf](ui::MenuItem& item) {
                if (auto cell = weakSelf.lock())
                    cell->itemSelected(item);
            };
            m_contextMenu->addItem(item);
        };
        add(Update, "Update with current settings");
        m_contextMenu->addItem(ui::MenuItem::separatorItem());
        add(Delete, "Delete");
        add(Rename, "Rename...");
        add(ShowInFinder, "Show in Finder");
        m_contextMenu->addItem(ui::MenuItem::separatorItem());
        add(Export, "Export...");
    }
    if (auto settings = m_contextMenu->settings()) {
        settings->popoverOffsetsFromPositionView = gfx::EdgeInsets { 10, 0, 0, 0 };
        settings->popoverOffset = gfx::Point { -15, 0 };
    }
    if (event)
        m_contextMenu->show(from, event);
    else
        m_contextMenu->show(from);
}

void VXPresetCellController::mouseEntered(const ui::Event& event)
{
    ui::CollectionViewItem::mouseEntered(event);
    ui::Cursor::arrowCursor()->set();
    if (auto star = favoriteButton.lock())
        star->animator().setAlphaValue(1);
    if (auto more = showContextMenuButton.lock())
        more->animator().setAlphaValue(1);
}

void VXPresetCellController::mouseExited(const ui::Event& event)
{
    ui::CollectionViewItem::mouseExited(event);
    mouseLeft();
}

void VXPresetCellController::mouseLeft()
{
    if ((m_contextMenu && m_contextMenu->isOpen()) || m_pushed)
        return;
    if (auto star = favoriteButton.lock(); star && !star->isPushed())
        star->animator().setAlphaValue(0);
    if (auto more = showContextMenuButton.lock())
        more->animator().setAlphaValue(0);
}

void VXPresetCellController::itemSelected(ui::MenuItem& item)
{
    const auto preset = m_representedObject;
    const std::string name = [&] {
        auto field = nameTextField.lock();
        return field ? field->stringValue() : std::string();
    }();
    switch (item.tag()) {
    case ShowInFinder:
        if (preset)
            VXPresetService::showInFinderPreset(preset);
        break;
    case Delete: {
        auto alert = std::make_shared<ui::Alert>();
        alert->setMessageText(localized("Remove preset") + " '" + name + "'?");
        alert->addButtonWithTitle(localized("Yes"));
        alert->addButtonWithTitle(localized("Cancel"));
        if (alert->runModal() == ui::AlertFirstButtonReturn && preset)
            VXPresetService::deletePreset(preset);
        break;
    }
    case Rename: {
        if (!preset)
            break;
        std::weak_ptr<VXPresetCellController> weakSelf = std::static_pointer_cast<VXPresetCellController>(shared_from_this());
        m_renameSheet = VXPresetCreationWindow::executeForWindow(window(), localized("Rename preset:"), preset->name(), localized("Rename"),
                                                 [weakSelf, preset](const std::string& newName, std::string& refusal) {
                                                     refusal = VXPresetCreationWindow::refusalForFileName(newName);
                                                     if (!refusal.empty() || VXPresetService::isPresetNameAlreadyTaken(newName))
                                                         return false;
                                                     VXPresetService::updatePreset(preset, newName);
                                                     if (auto cell = weakSelf.lock())
                                                         if (auto field = cell->nameTextField.lock())
                                                             field->setStringValue(newName);
                                                     return true;
                                                 });
        break;
    }
    case Export: {
        if (!preset)
            break;
        auto panel = ui::SavePanel::savePanel();
        panel->setNameFieldStringValue(name);
        panel->setAllowedContentTypes({ "slvp" });
        panel->setCanSelectHiddenExtension(true);
        if (panel->runModal() == ui::ModalResponse::OK && !panel->url().empty()) {
            // A failed copy is not reported.
            base::FileManager::copyItem(preset->path(), panel->url());
        }
        break;
    }
    case Update: {
        auto alert = std::make_shared<ui::Alert>();
        alert->setAlertStyle(ui::AlertStyle::Warning);
        alert->setMessageText(localized("Overwrite preset"));
        alert->setInformativeText(localized("This action will overwrite") + " \"" + name
                                  + localized("\" preset settings. Continue?"));
        alert->addButtonWithTitle("OK");
        alert->addButtonWithTitle("Cancel");
        if (alert->runModal() == ui::AlertFirstButtonReturn)
            if (auto delegate = m_delegate.lock())
                delegate->presetCellUpdateClicked(*this);
        break;
    }
    default:
        break;
    }
}
