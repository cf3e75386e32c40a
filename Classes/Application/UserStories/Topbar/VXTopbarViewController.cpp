#include "Application/UserStories/Topbar/VXTopbarViewController.h"

#include "Application/DocumentController/VXDocumentController.h"
#include "Application/Document/VXDocument.h"
#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Topbar/VXHistoryPopoverController.h"
#include "Application/UserStories/Topbar/VXTopbarIcons.h"
#include "Application/UserStories/Topbar/VXTopbarToggleButton.h"
#include "Application/UserStories/Topbar/VXTopbarTouchBar.h"
#include "Application/UserStories/Topbar/VXFileIcon.h"
#include "Application/UserStories/Topbar/VXTopbarView.h"
#include "Common/QWCommon.h"
#include "Common/VXButton.h"
#include "Controls/ImageView.h"
#include "Controls/TextField.h"
#include "Document/DocumentController.h"
#include "Modal/Menu.h"
#include "Modal/MenuItem.h"
#include "NotificationCenter.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXKeyEventService.h"
#include "VXCoreNotifications.h"
#include "VXHistoryManager.h"
#include "VXImageProcessorProtocol.h"
#include "VXQSuperPopoverController.h"
#include "VXSLocalization.h"
#include "VXSPluginModeManager.h"

const std::string kVXTouchBarQuickPreviewNotification = "kVXTouchBarQuickPreviewNotification";
const std::string kVXTouchBarShowPresetsNotification = "kVXTouchBarShowPresetsNotification";
const std::string kVXTouchBarShowAdjustersNotification = "kVXTouchBarShowAdjustersNotification";

namespace {

constexpr double kBarHeight = 38;
constexpr double kButtonSide = 28;
constexpr double kInitialWidth = 1200;

base::ObjectPtr asObject(const std::shared_ptr<VXMainModelProtocol>& model)
{
    return std::dynamic_pointer_cast<base::Object>(model);
}

bool flagOf(const base::Notification& notification, const std::string& key)
{
    return notification.userInfo[key].asBool();
}

template <class Button>
std::shared_ptr<Button> makeButton(const std::string& icon)
{
    auto button = std::make_shared<Button>(ui::Rect { 0, 0, kButtonSide, kButtonSide });
    button->setBordered(false);
    button->setImage(VXTopbarIcons::icon(icon, VXTopbarIcons::normalColor()));
    button->setPushedImage(VXTopbarIcons::icon(icon, VXTopbarIcons::pushedColor()));
    button->setDisabledImage(VXTopbarIcons::icon(icon, VXTopbarIcons::disabledColor()));
    return button;
}

// Lays the views out from x, each kButtonSide wide with a gap, centred in the bar's height;
// answers the x after the last one.
double placeRow(const std::vector<ui::ViewPtr>& views, double x, double gap = 2)
{
    for (const auto& view : views) {
        ui::Rect frame = view->frame();
        view->setFrame({ x, (kBarHeight - frame.height()) / 2, frame.width(), frame.height() });
        x += frame.width() + gap;
    }
    return x - gap;
}

// A group of controls that keeps its place against one edge of the bar or its centre.
ui::ViewPtr makeGroup(const std::vector<ui::ViewPtr>& views, double x, uint32_t mask, double gap = 2)
{
    auto group = std::make_shared<ui::View>(ui::Rect { x, 0, 10, kBarHeight });
    double width = placeRow(views, 0, gap);
    for (const auto& view : views)
        group->addSubview(view);
    group->setFrame({ x, 0, width, kBarHeight });
    group->setAutoresizingMask(mask);
    return group;
}

std::string localizedTitle(const std::string& key)
{
    return VXSLocalization::localizedStringForKey(key);
}

ui::ViewPtr makeSeparator()
{
    auto line = std::make_shared<ui::View>(ui::Rect { 0, 0, 1, 20 });
    line->setWantsLayer(true);
    line->layer()->setBackgroundColor(gfx::Color(0.28, 0.29, 0.31, 1.0));
    return line;
}

} // namespace

VXTopbarViewController::VXTopbarViewController()
    : VXViewController("VXTopbarViewController")
{
}

VXTopbarViewController::~VXTopbarViewController()
{
    if (m_exportItem)
        m_exportItem->setEnabled(false);
    if (m_shareItem) {
        m_shareItem->setEnabled(false);
        if (auto submenu = m_shareItem->submenu())
            submenu->setDelegate(nullptr);
    }
    m_keyValueObservations.clear();
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<VXTopbarViewController> VXTopbarViewController::self()
{
    return std::static_pointer_cast<VXTopbarViewController>(shared_from_this());
}

bool VXTopbarViewController::isPluginMode() const
{
    auto manager = VXDocument::pluginModeManager();
    return manager && manager->isPluginMode();
}

bool VXTopbarViewController::isCurrentMode(std::initializer_list<std::int32_t> modes) const
{
    return m_appState && m_appState->isCurrentMode(modeArray(modes));
}

void VXTopbarViewController::loadView()
{
    m_topbarView = std::make_shared<VXTopbarView>(ui::Rect { 0, 0, kInitialWidth, kBarHeight });
    m_topbarView->setBackgroundColor(gfx::Color(0.13, 0.13, 0.14, 1.0));
    auto self = this->self();
    auto connect = [&](const auto& button, void (VXTopbarViewController::*action)(ui::Control&)) {
        button->setTarget(self, action);
    };

    // Left: the product's mark, Open and Batch, and the open file's icon and name.
    auto logo = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, 22, 22 });
    logo->setImage(VXTopbarIcons::icon("logo", VXTopbarIcons::pushedColor(), 22));
    m_logoView = logo;

    m_openButton = makeButton<VXButton>("open");
    connect(m_openButton, &VXTopbarViewController::openDocument);
    m_batchButton = makeButton<VXButton>("batch");
    connect(m_batchButton, &VXTopbarViewController::showBatchProcessing);
    m_openPanelContainer = makeGroup({ m_openButton, m_batchButton }, 40, ui::AutoresizingMask::MaxXMargin);

    m_fileIconView = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, 18, 18 });
    m_fileNameField = std::make_shared<ui::TextField>(ui::Rect { 0, 0, 260, 18 });
    m_fileNameField->setEditable(false);
    m_fileNameField->setBezeled(false);
    m_fileNameField->setDrawsBackground(false);
    m_fileNameField->setTextColor(gfx::Color(0.78, 0.79, 0.82, 1.0));
    auto fileGroup = makeGroup({ m_fileIconView, m_fileNameField }, 118, ui::AutoresizingMask::MaxXMargin, 6);

    // Centre: zoom, compare.
    m_zoomOutButton = makeButton<VXButton>("zoomOut");
    m_zoomOutButton->setTag(kZoomOutTag);
    m_zoomInButton = makeButton<VXButton>("zoomIn");
    m_zoomInButton->setTag(kZoomInTag);
    m_fitButton = makeButton<VXButton>("fit");
    m_fitButton->setTag(kFitTag);
    m_originalSizeButton = makeButton<VXButton>("originalSize");
    m_originalSizeButton->setTag(kOriginalSizeTag);
    for (const auto& button : { m_zoomOutButton, m_zoomInButton, m_fitButton, m_originalSizeButton })
        connect(button, &VXTopbarViewController::zoomMode);
    // Fit and 100 % share one place; exactly one of them shows.
    auto fitPlace = std::make_shared<ui::View>(ui::Rect { 0, 0, kButtonSide, kButtonSide });
    fitPlace->addSubview(m_fitButton);
    fitPlace->addSubview(m_originalSizeButton);

    m_toggleCompareButton = makeButton<VXTopbarToggleButton>("compare");
    connect(m_toggleCompareButton, &VXTopbarViewController::toggleCompare);
    m_quickCompareButton = makeButton<VXTopbarToggleButton>("quickCompare");
    connect(m_quickCompareButton, &VXTopbarViewController::toggleQuickCompare);
    std::vector<ui::ViewPtr> centre { m_zoomOutButton, m_zoomInButton, fitPlace, makeSeparator(), m_toggleCompareButton,
                                      m_quickCompareButton };
    const double centreWidth = 6 * kButtonSide + 2 * 5 - kButtonSide + 1;
    auto centreGroup = makeGroup(centre, (kInitialWidth - centreWidth) / 2,
                                 ui::AutoresizingMask::MinXMargin | ui::AutoresizingMask::MaxXMargin);

    // Right: history, share, side panel parts, panel toggles.
    m_undoButton = makeButton<VXButton>("undo");
    connect(m_undoButton, &VXTopbarViewController::btnUndoPressed);
    m_redoButton = makeButton<VXButton>("redo");
    connect(m_redoButton, &VXTopbarViewController::btnRedoPressed);
    m_historyButton = makeButton<VXButton>("history");
    connect(m_historyButton, &VXTopbarViewController::btnHistoryPressed);
    m_shareButton = makeButton<VXButton>("share");
    connect(m_shareButton, &VXTopbarViewController::exportToImage);
    m_histoButton = makeButton<VXTopbarToggleButton>("histogram");
    connect(m_histoButton, &VXTopbarViewController::histoButtonPressed);
    m_layerButton = makeButton<VXTopbarToggleButton>("layers");
    connect(m_layerButton, &VXTopbarViewController::layersButtonPressed);
    m_presetsVisibleButton = makeButton<VXTopbarToggleButton>("presets");
    connect(m_presetsVisibleButton, &VXTopbarViewController::presetsVisibleButtonClick);
    m_adjustersVisibleButton = makeButton<VXTopbarToggleButton>("adjusters");
    connect(m_adjustersVisibleButton, &VXTopbarViewController::adjustersVisibleButtonClick);
    std::vector<ui::ViewPtr> right { m_undoButton,  m_redoButton,  m_historyButton,         makeSeparator(),
                                     m_shareButton, makeSeparator(), m_histoButton,         m_layerButton,
                                     m_presetsVisibleButton,           m_adjustersVisibleButton };
    double rightWidth = 0;
    for (const auto& view : right)
        rightWidth += view->frame().width() + 2;
    auto rightGroup = makeGroup(right, kInitialWidth - 10 - rightWidth, ui::AutoresizingMask::MinXMargin);

    // Plug-in mode: Cancel and Apply, left of the right-hand group.
    if (isPluginMode()) {
        m_pluginCancelButton = std::make_shared<VXButton>(ui::Rect { 0, 0, 76, 24 }, localizedTitle("Cancel"));
        std::weak_ptr<VXTopbarViewController> weak = self;
        m_pluginCancelButton->onAction = [weak](ui::Control& sender) {
            if (auto me = weak.lock())
                me->cancelPlugin(&sender);
        };
        m_pluginApplyButton = std::make_shared<VXButton>(ui::Rect { 0, 0, 76, 24 }, localizedTitle("Apply"));
        m_pluginApplyButton->onAction = [weak](ui::Control& sender) {
            if (auto me = weak.lock())
                me->applyPlugin(&sender);
        };
        m_applyCancelContainer = std::make_shared<ui::View>(ui::Rect { 0, 0, 10, kBarHeight });
        m_applyCancelContainer->setAutoresizingMask(ui::AutoresizingMask::MinXMargin);
        m_topbarView->addSubview(m_applyCancelContainer);
        layoutPluginContainerWithButton(m_pluginApplyButton);
        const ui::Rect frame = m_applyCancelContainer->frame();
        m_applyCancelContainer->setFrame(
            { rightGroup->frame().minX() - 16 - frame.width(), frame.minY(), frame.width(), frame.height() });
    }

    m_logoView->setFrame({ 12, (kBarHeight - 22) / 2, 22, 22 });
    m_topbarView->addSubview(m_logoView);
    m_topbarView->addSubview(m_openPanelContainer);
    m_topbarView->addSubview(fileGroup);
    m_topbarView->addSubview(centreGroup);
    m_topbarView->addSubview(rightGroup);
    setView(m_topbarView);
}

void VXTopbarViewController::viewDidLoad()
{
    auto model = mainModel();
    if (!model)
        return;
    setAppState(model->appState());
    const std::string path = model->originalImagePath();
    setImagePath(path.empty() ? std::nullopt : std::optional<std::string>(path));
    updateFileTitle();
    if (isPluginMode() && m_openPanelContainer)
        m_openPanelContainer->removeFromSuperview();
    if (m_appState) {
        m_layerButton->setPushed(m_appState->layersVisible());
        m_histoButton->setPushed(m_appState->histogramVisible());
    }
    observeRemaining();
    if (m_appState) {
        m_presetsVisibleButton->setPushed(m_appState->presetsVisible());
        m_adjustersVisibleButton->setPushed(m_appState->adjustersVisible());
    }
    // A Tab while both panels are hidden shows both.
    m_toolPanelsVisibilityState = { !m_presetsVisibleButton->isPushed(), !m_adjustersVisibleButton->isPushed() };
    applyBothToggles();
}

void VXTopbarViewController::setAppState(const std::shared_ptr<VXAppStateProtocol>& state)
{
    if (m_appState || !state)
        return;
    m_appState = state;
    std::weak_ptr<VXTopbarViewController> weak = self();
    std::weak_ptr<VXAppStateProtocol> observed = state;
    // A change counts only while it comes from this controller's own app state.
    auto follow = [weak, observed](void (VXTopbarViewController::*refresh)()) {
        return [weak, observed, refresh](bool) {
            auto me = weak.lock();
            if (me && me->m_appState && me->m_appState == observed.lock())
                ((*me).*refresh)();
        };
    };
    m_keyValueObservations.push_back(state->observe("fitToScreen", follow(&VXTopbarViewController::refreshFitAndOriginalSize)));
    m_keyValueObservations.push_back(state->observe("zoomInAvailable", follow(&VXTopbarViewController::refreshZoomIn)));
    m_keyValueObservations.push_back(state->observe("zoomOutAvailable", [weak, observed](bool) {
        auto me = weak.lock();
        if (me && me->m_appState && me->m_appState == observed.lock()
            && !me->isCurrentMode({ kVXModeCrop, kVXModeGradient, kVXModeRadialGradient }))
            me->refreshZoomOut();
    }));
    m_keyValueObservations.push_back(
        state->observe("fileMenuValidationFlag", follow(&VXTopbarViewController::validateShareExportMenuItems)));
    refreshZoomIn();
    refreshZoomOut();
    refreshFitAndOriginalSize();

    auto& center = base::NotificationCenter::defaultCenter();
    base::ObjectPtr object = state;
    auto bind = [weak](auto handler) {
        return [weak, handler](const base::Notification& note) {
            if (auto me = weak.lock())
                handler(*me, note);
        };
    };
    center.addObserver(this, kVXTopbarPresetsVisibleChangeStateNotification, object,
                       bind([](VXTopbarViewController& me, const base::Notification&) {
                           me.m_presetsVisibleButton->setPushed(me.m_appState->presetsVisible());
                       }));
    center.addObserver(this, kVXTopbarAdjustersVisibleChangeStateNotification, object,
                       bind([](VXTopbarViewController& me, const base::Notification& note) {
                           me.setHistogramAndLayersTogglesShown(flagOf(note, kVXStatusKey));
                           me.m_adjustersVisibleButton->setPushed(me.m_appState->adjustersVisible());
                       }));
    center.addObserver(this, kVXTransitEndNotification, object,
                       bind([](VXTopbarViewController& me, const base::Notification&) { me.transitEnd(); }));
    center.addObserver(this, kVXTopbarCompareNotification, object,
                       bind([](VXTopbarViewController& me, const base::Notification& note) {
                           me.m_toggleCompareButton->setPushed(flagOf(note, kVXCompareFlagKey));
                       }));
    center.addObserver(this, kVXToolbarUpdateNotification, object,
                       bind([](VXTopbarViewController& me, const base::Notification&) {
                           me.m_layerButton->setPushed(me.m_appState->layersVisible());
                           me.m_histoButton->setPushed(me.m_appState->histogramVisible());
                       }));
}

void VXTopbarViewController::observeRemaining()
{
    auto model = mainModel();
    if (!m_appState || !model)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    std::weak_ptr<VXTopbarViewController> weak = self();
    auto bind = [weak](auto handler) {
        return [weak, handler](const base::Notification& note) {
            if (auto me = weak.lock())
                handler(*me, note);
        };
    };
    base::ObjectPtr state = m_appState;
    base::ObjectPtr document = asObject(model);

    if (document) {
        center.addObserver(this, VXMainModelDidChangeAlternateHistoryManagerNotification, document,
                           bind([](VXTopbarViewController& me, const base::Notification&) { me.followHistoryManager(); }));
        // Held weakly: a document closed before it loaded must not live on in this observer.
        center.addObserver(this, kVXDocumentDidLoad, document,
                           bind([weakDocument = base::WeakObjectPtr(document)](VXTopbarViewController& me,
                                                                              const base::Notification&) {
                               if (auto loaded = weakDocument.lock())
                                   base::NotificationCenter::defaultCenter().removeObserver(&me, kVXDocumentDidLoad, loaded);
                               me.documentDidLoad();
                               me.followHistoryManager();
                           }));
    }
    center.addObserver(this, VXKeyBackslashDidPressNotification, state,
                       bind([](VXTopbarViewController& me, const base::Notification&) { me.quickCompareKeyDown(); }));
    center.addObserver(this, VXKeyBackslashKeyUpNotification, state,
                       bind([](VXTopbarViewController& me, const base::Notification&) { me.quickCompareKeyUp(); }));
    center.addObserver(this, VXKeySemicolonDidPressNotification, state,
                       bind([](VXTopbarViewController& me, const base::Notification&) { me.compareKeyPressed(); }));
    center.addObserver(this, kVXKeyTABDidClickNotification, state,
                       bind([](VXTopbarViewController& me, const base::Notification&) { me.tabPressed(); }));
    center.addObserver(this, kVXTouchBarQuickPreviewNotification, state,
                       bind([](VXTopbarViewController& me, const base::Notification& note) {
                           me.m_quickCompareButton->setPushed(flagOf(note, kVXCompareFlagKey));
                           me.toggleQuickCompare(*me.m_quickCompareButton);
                       }));
    center.addObserver(this, kVXTouchBarShowPresetsNotification, state,
                       bind([](VXTopbarViewController& me, const base::Notification& note) {
                           me.m_presetsVisibleButton->setPushed(flagOf(note, kVXCompareFlagKey));
                           me.presetsVisibleButtonClick(*me.m_presetsVisibleButton);
                       }));
    center.addObserver(this, kVXTouchBarShowAdjustersNotification, state,
                       bind([](VXTopbarViewController& me, const base::Notification& note) {
                           me.m_adjustersVisibleButton->setPushed(flagOf(note, kVXCompareFlagKey));
                           me.applyAdjustersToggle();
                       }));
    // A document that has already loaded announces no load any more.
    if (model->imageProcessor())
        followHistoryManager();
}

// --- File title

void VXTopbarViewController::setImagePath(const std::optional<std::string>& path)
{
    if (path == m_imagePath)
        return;
    m_imagePath = path;
    updateFileTitle();
}

void VXTopbarViewController::updateFileTitle()
{
    if (!m_fileIconView || !m_fileNameField)
        return;
    if (m_imagePath) {
        // The desktop's icon for the file, as the file manager shows it; the drawn file
        // picture where the icon theme has none.
        gfx::Image icon = VXFileIcon::iconForFile(*m_imagePath, 18);
        m_fileIconView->setImage(icon.isEmpty() ? VXTopbarIcons::icon("file", VXTopbarIcons::normalColor()) : icon);
        const std::string& path = *m_imagePath;
        auto slash = path.find_last_of('/');
        m_fileNameField->setStringValue(slash == std::string::npos ? path : path.substr(slash + 1));
    } else {
        m_fileIconView->setImage(gfx::Image());
        m_fileNameField->setStringValue("");
    }
}

// --- Transit end

void VXTopbarViewController::transitEnd()
{
    if (!m_appState)
        return;
    const unsigned mode = m_appState->toMode();
    m_lastOptionSegmentMode = mode;

    m_openButton->setEnabled(mode != kVXModeOnboarding);
    m_batchButton->setEnabled(mode != kVXModeOnboarding);
    m_shareButton->setEnabled(mode == kVXModeBrush || mode == kVXModeMain);

    refreshHistoryButtons();

    const bool zoomLocked = mode == kVXModeCrop || mode == kVXModeGradient || mode == kVXModeRadialGradient
                            || mode == kVXModeOnboarding || mode == kVXModeWelcomeScreen;
    if (zoomLocked) {
        for (const auto& button : { m_zoomInButton, m_zoomOutButton, m_fitButton, m_originalSizeButton })
            button->setEnabled(false);
    } else {
        m_fitButton->setEnabled(true);
        m_originalSizeButton->setEnabled(true);
        refreshZoomIn();
        refreshZoomOut();
        refreshFitAndOriginalSize();
    }

    // Compare toggle and quick compare: enabled or not, and pushed on, off or left alone.
    enum class Push { Off, On, Keep };
    struct CompareGate {
        bool compareEnabled;
        Push compare;
        bool quickEnabled;
        Push quick;
    };
    CompareGate gate { false, Push::Off, false, Push::Off };
    switch (mode) {
    case kVXModeBrush: gate = { false, Push::Off, true, Push::Off }; break;
    case kVXModeMain: gate = { true, Push::Off, true, Push::Off }; break;
    case kVXModeCloneAndStamp: gate = { false, Push::Off, true, Push::Off }; break;
    case kVXModeTransform: gate = { false, Push::Off, false, Push::Off }; break;
    case kVXModeErase: gate = { false, Push::Off, true, Push::Off }; break;
    case kVXModeDenoise: gate = { true, Push::On, true, Push::Off }; break;
    case kVXModeCrop: gate = { false, Push::Off, false, Push::Off }; break;
    case kVXModeGradient:
    case kVXModeRadialGradient: gate = { false, Push::Off, true, Push::Off }; break;
    case kVXModeVignetteCenter: gate = { true, Push::Keep, true, Push::Keep }; break;
    default: break;
    }
    m_toggleCompareButton->setEnabled(gate.compareEnabled);
    if (gate.compare != Push::Keep)
        m_toggleCompareButton->setPushed(gate.compare == Push::On);
    m_quickCompareButton->setEnabled(gate.quickEnabled);
    if (gate.quick != Push::Keep)
        m_quickCompareButton->setPushed(gate.quick == Push::On);

    const bool togglesHidden = mode == kVXModeCloneAndStamp || mode == kVXModeTransform || mode == kVXModeErase
                               || mode == kVXModeDenoise || mode == kVXModeCrop || mode == kVXModeOnboarding
                               || mode == kVXModeWelcomeScreen;
    m_presetsVisibleButton->setHidden(togglesHidden);
    m_adjustersVisibleButton->setHidden(togglesHidden);

    if (mode == kVXModeOnboarding || mode == kVXModeWelcomeScreen || isPluginMode())
        removeFileMenuExportAndShare();
}

void VXTopbarViewController::removeFileMenuExportAndShare()
{
    auto mainMenu = ui::Menu::mainMenu();
    auto fileItem = mainMenu ? mainMenu->itemWithTag(kFileMenuTag) : nullptr;
    auto fileMenu = fileItem ? fileItem->submenu() : nullptr;
    if (!fileMenu)
        return;
    for (auto tag : { kExportItemTag, kShareItemTag })
        if (auto item = fileMenu->itemWithTag(tag))
            fileMenu->removeItem(item);
}

// --- Zoom

void VXTopbarViewController::refreshFitAndOriginalSize()
{
    if (!m_appState || !m_fitButton)
        return;
    const bool fit = m_appState->fitToScreen();
    m_fitButton->setHidden(fit);
    m_originalSizeButton->setHidden(!fit);
}

void VXTopbarViewController::refreshZoomIn()
{
    if (!m_appState || !m_zoomInButton)
        return;
    m_zoomInButton->setEnabled(m_appState->zoomInAvailable()
                               && !isCurrentMode({ kVXModeCrop, kVXModeWelcomeScreen, kVXModeOnboarding }));
}

void VXTopbarViewController::refreshZoomOut()
{
    if (!m_appState || !m_zoomOutButton)
        return;
    m_zoomOutButton->setEnabled(m_appState->zoomOutAvailable()
                                && !isCurrentMode({ kVXModeCrop, kVXModeWelcomeScreen, kVXModeOnboarding }));
}

void VXTopbarViewController::zoomMode(ui::Control& sender)
{
    if (!m_appState)
        return;
    m_appState->zoomWithType(static_cast<int>(sender.tag()));
    refreshFitAndOriginalSize();
    refreshZoomIn();
    if (!isCurrentMode({ kVXModeCrop, kVXModeGradient, kVXModeRadialGradient }))
        refreshZoomOut();
}

// --- Open and batch

void VXTopbarViewController::openDocument(ui::Control& sender)
{
    if (auto controller = ui::DocumentController::shared())
        controller->openDocument(sender.shared_from_this());
    if (auto button = dynamic_cast<VXAbstractButton*>(&sender))
        button->setPushed(false);
}

void VXTopbarViewController::showBatchProcessing(ui::Control& sender)
{
    if (auto controller = VXDocumentController::sharedController())
        controller->showBatchProcessing();
    if (auto button = dynamic_cast<VXAbstractButton*>(&sender))
        button->setPushed(false);
}

// --- Compare

void VXTopbarViewController::transitToModeAndRelease(unsigned mode)
{
    m_appState->transitStart(mode);
    m_appState->transitRelease(VXTransitTag(__FILE__, __func__, __LINE__));
}

void VXTopbarViewController::toggleCompare(ui::Control&)
{
    if (!m_appState)
        return;
    const bool pushed = m_toggleCompareButton->isPushed();
    if (pushed && isCurrentMode({ kVXModeBrush })) {
        transitToModeAndRelease(kVXModeMain);
        m_lastOptionSegmentMode = kVXModeBrush;
    } else if (m_lastOptionSegmentMode == kVXModeBrush) {
        auto model = mainModel();
        auto processor = model ? model->imageProcessor() : nullptr;
        if (processor && processor->editedLayer())
            transitToModeAndRelease(kVXModeBrush);
    }
    m_appState->compareWithType(0, pushed);
}

void VXTopbarViewController::toggleQuickCompare(ui::Control&)
{
    if (!m_appState)
        return;
    if (m_quickCompareButton->isPushed()) {
        m_compareButtonPreviousState = m_toggleCompareButton->isPushed();
        m_toggleCompareButton->setPushed(false);
    } else {
        m_toggleCompareButton->setPushed(m_compareButtonPreviousState);
    }
    m_appState->compareWithType(1, m_quickCompareButton->isPushed());
    toggleCompare(*m_toggleCompareButton);
}

void VXTopbarViewController::quickCompareKeyDown()
{
    if (m_quickCompareButton->isPushed())
        return;
    m_quickCompareButton->setPushed(true);
    toggleQuickCompare(*m_quickCompareButton);
}

void VXTopbarViewController::quickCompareKeyUp()
{
    if (!m_quickCompareButton->isPushed())
        return;
    m_quickCompareButton->setPushed(false);
    toggleQuickCompare(*m_quickCompareButton);
}

void VXTopbarViewController::compareKeyPressed()
{
    m_toggleCompareButton->setPushed(!m_toggleCompareButton->isPushed());
    toggleCompare(*m_toggleCompareButton);
}

// --- Panel toggles

void VXTopbarViewController::applyPresetsToggle()
{
    if (!m_appState)
        return;
    if (isCurrentMode({ kVXModeMain, kVXModeBrush, kVXModeGradient, kVXModeRadialGradient, kVXModeVignetteCenter }))
        m_appState->setPresetsVisible(m_presetsVisibleButton->isPushed(), true);
    else
        m_presetsVisibleButton->setPushed(m_appState->presetsVisible());
}

void VXTopbarViewController::applyAdjustersToggle()
{
    if (!m_appState)
        return;
    if (isCurrentMode({ kVXModeMain, kVXModeBrush, kVXModeGradient, kVXModeRadialGradient, kVXModeVignetteCenter }))
        m_appState->setAdjustersVisible(m_adjustersVisibleButton->isPushed(), true);
    else
        m_adjustersVisibleButton->setPushed(m_appState->adjustersVisible());
}

void VXTopbarViewController::applyBothToggles()
{
    applyAdjustersToggle();
    applyPresetsToggle();
    setHistogramAndLayersTogglesShown(m_appState && m_appState->adjustersVisible());
}

void VXTopbarViewController::setHistogramAndLayersTogglesShown(bool shown)
{
    m_histoButton->setHidden(!shown);
    m_layerButton->setHidden(!shown);
}

void VXTopbarViewController::presetsVisibleButtonClick(ui::Control&)
{
    applyPresetsToggle();
}

void VXTopbarViewController::adjustersVisibleButtonClick(ui::Control&)
{
    applyAdjustersToggle();
}

void VXTopbarViewController::tabPressed()
{
    if (m_presetsVisibleButton->isPushed() || m_adjustersVisibleButton->isPushed()) {
        m_toolPanelsVisibilityState = { m_presetsVisibleButton->isPushed(), m_adjustersVisibleButton->isPushed() };
        m_presetsVisibleButton->setPushed(false);
        m_adjustersVisibleButton->setPushed(false);
    } else {
        m_presetsVisibleButton->setPushed(m_toolPanelsVisibilityState.first);
        m_adjustersVisibleButton->setPushed(m_toolPanelsVisibilityState.second);
    }
    applyBothToggles();
}

void VXTopbarViewController::histoButtonPressed(ui::Control&)
{
    if (m_appState)
        m_appState->setHistogramVisible(m_histoButton->isPushed());
}

void VXTopbarViewController::layersButtonPressed(ui::Control&)
{
    if (m_appState)
        m_appState->setLayersVisible(m_layerButton->isPushed());
}

// --- History

void VXTopbarViewController::refreshHistoryButtons()
{
    auto model = mainModel();
    auto manager = model ? model->historyManager() : nullptr;
    m_undoButton->setEnabled(manager && manager->canUndo());
    m_redoButton->setEnabled(manager && manager->canRedo());
    m_historyButton->setEnabled(manager && manager->levelsOfHistory() > 1);
}

void VXTopbarViewController::followHistoryManager()
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this, VXHistoryCurrentLevelDidChangeNotification);
    auto model = mainModel();
    auto manager = model ? model->historyManager() : nullptr;
    if (manager) {
        std::weak_ptr<VXTopbarViewController> weak = self();
        center.addObserver(this, VXHistoryCurrentLevelDidChangeNotification, manager, [weak](const base::Notification&) {
            if (auto me = weak.lock())
                me->refreshHistoryButtons();
        });
    }
    refreshHistoryButtons();
}

void VXTopbarViewController::btnUndoPressed(ui::Control&)
{
    auto model = mainModel();
    auto manager = model ? model->historyManager() : nullptr;
    if (manager && manager->canUndo())
        manager->undo();
}

void VXTopbarViewController::btnRedoPressed(ui::Control&)
{
    auto model = mainModel();
    auto manager = model ? model->historyManager() : nullptr;
    if (manager && manager->canRedo())
        manager->redo();
}

void VXTopbarViewController::btnHistoryPressed(ui::Control& sender)
{
    auto model = mainModel();
    auto anchor = std::dynamic_pointer_cast<ui::View>(sender.shared_from_this());
    if (!model || !anchor || (m_popoverController && m_popoverController->isShown()))
        return;
    auto list = std::make_shared<VXHistoryPopoverController>(model);
    auto popover = std::make_shared<VXQSuperPopoverController>(list, anchor->window());
    m_popoverController = popover;
    QWCommon::setupPopoverController(popover);
    popover->setPopoverOffsetsFromPositionView({ 4, 4, 8, 4 });
    popover->setBlockMouseMoveEventsForOtherWindows(false);
    popover->setDisableParentWindowCursorRects(true);
    std::weak_ptr<VXTopbarViewController> weak = self();
    popover->setCloseCallback([weak] {
        auto me = weak.lock();
        if (me && me->m_historyButton)
            me->m_historyButton->setPushed(false);
        if (me)
            me->m_popoverController.reset();
        base::NotificationCenter::defaultCenter().post(kVXTopbarHistoryCloseNotification);
    });
    if (auto button = dynamic_cast<VXAbstractButton*>(&sender))
        button->setPushed(true);
    base::NotificationCenter::defaultCenter().post(kVXTopbarHistoryOpenNotification);
    popover->presentPopoverFromRect(anchor->bounds(), anchor, VXSuperPopoverArrowDirectionDown, true);
}
