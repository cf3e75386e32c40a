#include "Application/UserStories/UserLevelView/VXUserLevelViewController.h"

#include "Animation.h"
#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/UserLevelView/VXCATextLabel.h"
#include "Common/QWCommon.h"
#include "Controls/ImageView.h"
#include "Cursor.h"
#include "Document/Document.h"
#include "Event.h"
#include "FileManager.h"
#include "Image.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "PropertyList.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Transaction.h"
#include "VXAbstractBackgroundView.h"
#include "VXLocalizedTextField.h"
#include "VXRunNoAnimationBlock.h"
#include "VXSFileManager.h"
#include "Window.h"

#include <algorithm>
#include <cctype>

namespace {

const gfx::Color kTileNormal(40 / 255.0, 40 / 255.0, 54 / 255.0, 1);
const gfx::Color kTileHover(66 / 255.0, 65 / 255.0, 104 / 255.0, 1);
const gfx::Color kCaptionNormal(71 / 255.0, 88 / 255.0, 129 / 255.0, 1);
const gfx::Color kCaptionHover(40 / 255.0, 139 / 255.0, 131 / 255.0, 1);
constexpr double kHoverScale = 1.03;
constexpr double kHoverDuration = 0.1;

struct TileDescription {
    const char* caption;
    const char* detail;
    const char* image;
    const char* label;
};

const TileDescription kTiles[3] = {
    { "Basic", "I want great results with one click.", "onboarding_basic", "Basic" },
    { "Medium", "I like to fine-tune a few adjustments.", "onboarding_medium", "Medium" },
    { "Pro", "I want every tool, layer and mask.", "onboarding_pro", "Pro" },
};

constexpr double kTileWidth = 260;
constexpr double kTileHeight = 330;
constexpr double kTileGap = 30;

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string extensionOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

// Sets a layer's anchor point without moving it on screen.
void centreAnchor(const ui::LayerPtr& layer)
{
    ui::Rect frame = layer->frame();
    VXRunNoAnimationBlock([&] {
        layer->setAnchorPoint({ 0.5, 0.5 });
        layer->setPosition({ frame.x() + 0.5 * frame.width(), frame.y() + 0.5 * frame.height() });
    });
}

void animate(const ui::LayerPtr& layer, const std::string& keyPath, const ui::LayerValue& to)
{
    auto animation = ui::BasicAnimation::animationWithKeyPath(keyPath);
    animation->setFromValue(layer->presentationProperties().valueForKeyPath(keyPath));
    animation->setToValue(to);
    animation->setDuration(kHoverDuration);
    animation->setTimingFunction(ui::TimingFunction::easeOut());
    animation->setFillMode(ui::FillMode::Forwards);
    animation->setRemovedOnCompletion(false);
    layer->addAnimation(animation, keyPath);
}

} // namespace

// --- settings.plist

std::string VXUserLevelViewController::settingsPlistPath()
{
    const std::string container = VXSFileManager::containerDirectory();
    if (container.empty())
        return {};
    return container + "/settings.plist";
}

base::Value VXUserLevelViewController::savedSettings()
{
    const std::string path = settingsPlistPath();
    if (path.empty() || !base::FileManager::fileExists(path))
        return base::Value::Dictionary();
    std::string error;
    auto value = base::PropertyList::fromFile(path, &error);
    if (!value || !value->isDictionary()) {
        VXLogWarning("the first-run settings could not be read and count as empty: ", error);
        return base::Value::Dictionary();
    }
    return *value;
}

bool VXUserLevelViewController::setSavedSettings(const base::Value& settings)
{
    const std::string path = settingsPlistPath();
    std::string error;
    if (path.empty() || !base::PropertyList::writeFile(settings, path, base::PropertyList::Format::XML, &error)) {
        VXLogError("the first-run settings could not be written: ", error);
        return false;
    }
    return true;
}

bool VXUserLevelViewController::onboardingAlreadyShown()
{
    base::Value settings = savedSettings();
    const base::Value& value = settings[kOnboardingAlreadyShownKey];
    return value.isBool() && value.asBool();
}

void VXUserLevelViewController::answerWithOpenedFile(const std::shared_ptr<VXMainModelProtocol>& model)
{
    base::Value settings = savedSettings();
    settings.set(kOnboardingAlreadyShownKey, true);
    setSavedSettings(settings);
    auto state = model ? model->appState() : nullptr;
    if (!state)
        return;
    auto document = std::dynamic_pointer_cast<ui::Document>(model);
    const bool package = document && lower(extensionOf(document->fileURL())) == "slvn";
    if (package)
        return;
    state->setUserLevel(Pro);
    state->adjustPanelsForUserLevels();
    // The level only lays out the panels here: no transit leaves the question to act on it.
    state->setUserLevel(0);
}

// --- Lifecycle

VXUserLevelViewController::VXUserLevelViewController() = default;

VXUserLevelViewController::~VXUserLevelViewController()
{
    removeMonitors();
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<VXAppStateProtocol> VXUserLevelViewController::appState() const
{
    auto model = mainModel();
    return model ? model->appState() : nullptr;
}

void VXUserLevelViewController::loadView()
{
    auto root = std::make_shared<ui::View>(ui::Rect { 0, 0, kDesignedWidth, kDesignedHeight });
    root->setWantsLayer(true);
    root->layer()->setBackgroundColor(gfx::Color(0.11, 0.11, 0.12, 1.0));

    m_backgroundView = std::make_shared<VXAbstractBackgroundView>(ui::Rect { 0, 0, kDesignedWidth, kDesignedHeight });
    m_backgroundView->setAutoresizingMask(ui::AutoresizingMask::MinXMargin | ui::AutoresizingMask::MaxXMargin
                                          | ui::AutoresizingMask::MinYMargin | ui::AutoresizingMask::MaxYMargin);
    m_backgroundView->setWantsLayer(true);
    root->addSubview(m_backgroundView);

    auto question = std::make_shared<VXLocalizedTextField>(ui::Rect { 0, kDesignedHeight - 70, kDesignedWidth, 30 });
    question->setEditable(false);
    question->setBezeled(false);
    question->setDrawsBackground(false);
    question->setTextColor(gfx::Color(0.92, 0.92, 0.95, 1.0));
    question->setAlignment(gfx::TextAlignment::Center);
    question->setFont(gfx::Font::systemFont(20, gfx::FontWeight::Medium));
    question->setLocalizedStringValue("How experienced are you with photo editing?");
    m_backgroundView->addSubview(question);

    const double left = (kDesignedWidth - 3 * kTileWidth - 2 * kTileGap) / 2;
    for (int i = 0; i < 3; ++i) {
        auto tile = std::make_shared<ui::View>(ui::Rect { left + i * (kTileWidth + kTileGap), 30, kTileWidth, kTileHeight });
        tile->setWantsLayer(true);
        m_backgroundView->addSubview(tile);

        auto picture = std::make_shared<ui::ImageView>(ui::Rect { 30, 130, 200, 160 });
        picture->setWantsLayer(true);
        picture->setImage(gfx::Image::named(kTiles[i].image, { 200, 160 }, 2.0));
        tile->addSubview(picture);

        auto detail = std::make_shared<VXLocalizedTextField>(ui::Rect { 16, 78, kTileWidth - 32, 40 });
        detail->setEditable(false);
        detail->setBezeled(false);
        detail->setDrawsBackground(false);
        detail->setTextColor(gfx::Color(0.75, 0.76, 0.82, 1.0));
        detail->setAlignment(gfx::TextAlignment::Center);
        detail->setLocalizedStringValue(kTiles[i].detail);
        tile->addSubview(detail);

        auto caption = std::make_shared<VXCATextLabel>(ui::Rect { 50, 24, kTileWidth - 100, 36 });
        caption->setWantsLayer(true);
        caption->setTitleColor(gfx::Color::whiteColor());
        caption->setFontSize(17);
        caption->setTitle(kTiles[i].caption);
        tile->addSubview(caption);

        m_tiles[i] = tile;
        m_captions[i] = caption;
        m_images[i] = picture;
    }
    setView(root);
}

void VXUserLevelViewController::viewDidLoad()
{
    auto& center = base::NotificationCenter::defaultCenter();
    std::weak_ptr<VXUserLevelViewController> weak =
        std::static_pointer_cast<VXUserLevelViewController>(shared_from_this());
    // Any window's resize rescales: the screen is not in its window yet when this is set up.
    center.addObserver(this, ui::WindowDidResizeNotification, nullptr, [weak](const base::Notification&) {
        if (auto self = weak.lock())
            self->rescale();
    });
    if (auto state = appState())
        center.addObserver(this, kVXOnboardingAutoCompleteNotification, state, [weak](const base::Notification& n) {
            if (auto self = weak.lock())
                self->autoComplete(n);
        });

    if (auto app = ui::Application::shared())
        m_localEventMonitor = app->addLocalMonitorForEvents(
            ui::eventMaskFor(ui::EventType::LeftMouseUp) | ui::eventMaskFor(ui::EventType::MouseMoved),
            [weak](const ui::EventPtr& event) {
                auto self = weak.lock();
                return self ? self->handleEvent(event) : event;
            });

    for (int i = 0; i < 3; ++i) {
        m_tiles[i]->layer()->setBackgroundColor(kTileNormal);
        m_tiles[i]->layer()->setCornerRadius(8);
        m_captions[i]->layer()->setBackgroundColor(kCaptionNormal);
        m_captions[i]->layer()->setCornerRadius(5);
        m_images[i]->layer()->setMagnificationFilter(ui::LayerFilter::Linear);
    }
}

void VXUserLevelViewController::viewDidAppear() { rescale(); }

void VXUserLevelViewController::removeMonitors()
{
    if (m_localEventMonitor) {
        if (auto app = ui::Application::shared())
            app->removeMonitor(m_localEventMonitor);
        m_localEventMonitor.reset();
    }
}

// --- Geometry

ui::ViewPtr VXUserLevelViewController::tileView(unsigned level) const
{
    return level >= 1 && level <= 3 ? m_tiles[level - 1] : nullptr;
}

std::shared_ptr<VXCATextLabel> VXUserLevelViewController::captionButton(unsigned level) const
{
    return level >= 1 && level <= 3 ? m_captions[level - 1] : nullptr;
}

void VXUserLevelViewController::rescale()
{
    if (!m_backgroundView)
        return;
    auto holder = m_backgroundView->superview();
    auto container = holder ? holder->superview() : nullptr;
    if (!container)
        return;
    ui::Size bg = m_backgroundView->frame().size;
    if (bg.width <= 0 || bg.height <= 0)
        return;
    ui::Size area = container->bounds().size;
    double s = std::min({ area.width / bg.width, area.height / bg.height, 1.0 });
    if (!(s > 0))
        return;
    m_scale = s;
    auto layer = m_backgroundView->layer();
    if (!layer)
        return;
    centreAnchor(layer);
    VXRunNoAnimationBlock([&] { layer->setTransform(ui::Transform3D::scale(s, s)); });
}

unsigned VXUserLevelViewController::levelAtWindowPoint(ui::Point point) const
{
    if (!m_backgroundView || !m_backgroundView->superview())
        return 0;
    auto holder = m_backgroundView->superview();
    ui::Point inHolder = holder->convertPointFromView(point, nullptr);
    // The background is scaled about its centre: undo that to reach its own coordinates.
    ui::Rect frame = m_backgroundView->frame();
    ui::Point centre { frame.midX(), frame.midY() };
    ui::Point local { (inHolder.x - centre.x) / m_scale + frame.width() / 2,
                      (inHolder.y - centre.y) / m_scale + frame.height() / 2 };
    if (!m_backgroundView->bounds().contains(local))
        return 0;
    for (unsigned i = 0; i < 3; ++i)
        if (m_tiles[i]->frame().contains(local))
            return i + 1;
    return 0;
}

// --- Pointer

ui::EventPtr VXUserLevelViewController::handleEvent(const ui::EventPtr& event)
{
    auto root = view();
    auto window = root ? root->window() : nullptr;
    if (!event || !window || m_chosen || event->window() != window)
        return event;
    auto keep = shared_from_this();
    unsigned level = levelAtWindowPoint(event->locationInWindow());
    if (level && event->type() == ui::EventType::LeftMouseUp) {
        setSelectedUserLevel(level);
        return event;
    }
    if (level) {
        ui::Cursor::pointingHandCursor()->set();
        auto tile = m_tiles[level - 1];
        if (hoveredView() != tile) {
            m_hoveredView = tile;
            for (auto& t : m_tiles)
                setHover(t == tile, t);
        }
        return event;
    }
    ui::Cursor::arrowCursor()->set();
    if (hoveredView()) {
        m_hoveredView.reset();
        for (auto& t : m_tiles)
            setHover(false, t);
    }
    return event;
}

void VXUserLevelViewController::setHover(bool hover, const ui::ViewPtr& tile)
{
    if (!tile || !tile->layer())
        return;
    auto layer = tile->layer();
    centreAnchor(layer);
    animate(layer, "transform", ui::Transform3D::scale(hover ? kHoverScale : 1, hover ? kHoverScale : 1));
    animate(layer, "backgroundColor", hover ? kTileHover : kTileNormal);
    for (auto& caption : m_captions)
        if (caption && caption->superview() == tile && caption->layer())
            animate(caption->layer(), "backgroundColor", hover ? kCaptionHover : kCaptionNormal);
}

// --- Choosing

void VXUserLevelViewController::setSelectedUserLevel(unsigned level)
{
    if (m_chosen || level < 1 || level > 3)
        return;
    m_chosen = true;
    auto keep = shared_from_this();

    base::Value settings = savedSettings();
    settings.set(kOnboardingAlreadyShownKey, true);
    setSavedSettings(settings);

    if (auto root = view())
        root->removeFromSuperview();
    removeMonitors();

    auto model = mainModel();
    if (!m_documentFormat) {
        if (auto document = std::dynamic_pointer_cast<ui::Document>(model))
            m_documentFormat = lower(extensionOf(document->fileURL())) == "slvn";
    }
    auto state = appState();
    if (!m_documentFormat && state) {
        state->setUserLevel(level);
        state->adjustPanelsForUserLevels();
    }

    if (model && !model->originalImagePath().empty()) {
        model->startApp();
    } else if (state) {
        // Held until the first sample image's document starts in this window.
        state->transitStart(kVXModeMain);
        const std::string folder = QWCommon::sampleImageFolderPath();
        std::vector<std::string> paths;
        for (const auto& name : base::FileManager::contentsOfDirectory(folder))
            paths.push_back(folder + "/" + name);
        std::sort(paths.begin(), paths.end());
        auto app = ui::Application::shared();
        auto delegate = app ? app->delegate() : nullptr;
        if (delegate)
            delegate->applicationOpenFiles(*app, paths);
    }

    QWCommon::sendOnboardingGAEventWithAction(std::string("Onboarding Selected"), std::string(kTiles[level - 1].label));
    if (auto d = delegate())
        d->finishedAdjustingUIForUserLevel();
}

void VXUserLevelViewController::autoComplete(const base::Notification& notification)
{
    auto state = appState();
    if (!state || state->currentMode() != kVXModeOnboarding)
        return;
    if (notification.userInfo["typeName"].asString() == "com.solvane.slvn")
        m_documentFormat = true;
    setSelectedUserLevel(Pro);
}
