#include "Application/UserStories/ProgressWindow/VXLineProgressView.h"

#include "Clock.h"
#include "GraphicsContext.h"
#include "Path.h"
#include "ViewAnimator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace {

const char* const kDefaultHangImageName = "pregress_flare";

std::string timeKey(const char* prefix)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s%f", prefix, base::Clock::shared()->now());
    return text;
}

} // namespace

std::shared_ptr<VXLineProgressView> VXLineProgressView::create(ui::Rect frame)
{
    auto view = std::make_shared<VXLineProgressView>(frame);
    view->addSubview(view->hangBackgroundView());
    return view;
}

VXLineProgressView::VXLineProgressView(ui::Rect frame)
    : ui::View(frame)
{
    setWantsLayer(true);
    m_hangAnimationKey.clear();
}

VXLineProgressView::~VXLineProgressView()
{
    for (auto id : m_scheduledStarts)
        base::RunLoop::main().cancel(id);
}

// --- Properties

gfx::Color VXLineProgressView::color()
{
    if (!m_color)
        m_color = gfx::Color::fromCalibratedRGBA(252 / 255.0, 114 / 255.0, 3 / 255.0, 1.0);
    return *m_color;
}

void VXLineProgressView::setColor(const gfx::Color& color)
{
    if (m_color && *m_color == color)
        return;
    m_color = color;
    setNeedsDisplay(true);
}

gfx::Color VXLineProgressView::backgroundColor()
{
    if (!m_backgroundColor)
        m_backgroundColor = gfx::Color::black();
    return *m_backgroundColor;
}

void VXLineProgressView::setBackgroundColor(const gfx::Color& color)
{
    m_backgroundColor = color;
}

std::string VXLineProgressView::hangImageName() const
{
    return m_hangImageName ? *m_hangImageName : kDefaultHangImageName;
}

void VXLineProgressView::setHangImageName(const std::string& name)
{
    m_hangImageName = name;
}

ui::LayerPtr VXLineProgressView::hangAnimationLayer()
{
    if (!m_hangAnimationLayer) {
        gfx::Image image;
        const std::string name = hangImageName();
        std::error_code error;
        if (std::filesystem::exists(gfx::Image::namedImageSearchPath() + "/" + name + ".svg", error))
            image = gfx::Image::named(name, backingScaleFactor());
        if (image.isEmpty())
            image = drawnGlintImage();
        auto layer = ui::Layer::create();
        ui::Transaction::performWithoutAnimation([&] {
            layer->setContents(image);
            layer->setHidden(false);
            layer->setFrame({ 0, 0, image.size().width, image.size().height });
        });
        m_hangAnimationLayer = layer;
    }
    return m_hangAnimationLayer;
}

ui::ViewPtr VXLineProgressView::hangBackgroundView()
{
    if (!m_hangBackgroundView) {
        auto view = std::make_shared<ui::View>(ui::Rect {});
        view->setWantsLayer(true);
        view->layer()->setCornerRadius(5);
        view->layer()->setMasksToBounds(true);
        m_hangBackgroundView = view;
    }
    return m_hangBackgroundView;
}

gfx::Image VXLineProgressView::drawnGlintImage()
{
    // A soft white streak, bright in the middle and fading to both ends.
    gfx::Image image(40, 6, gfx::PixelFormat::RGBA8Premultiplied);
    gfx::GraphicsContext context(image);
    const gfx::Color clear = gfx::Color::white(1, 0);
    context.drawLinearGradient(gfx::Gradient({ { 0, clear }, { 0.5, gfx::Color::white(1, 0.8) }, { 1, clear } }),
        { 0, 3 }, { 40, 3 });
    return image;
}

// --- Progress

void VXLineProgressView::setProgress(double progress)
{
    if (m_continual) {
        m_progress = 1.0;
        return;
    }
    if (progress == m_progress)
        return;
    m_progress = progress;
    updateHangAnimationLayerAfterDelay(kHangDelay);
    setNeedsDisplay(true);
}

void VXLineProgressView::startProgress()
{
    if (!m_continual) {
        setHidden(false);
        return;
    }
    if (m_shouldBeStopped)
        m_shouldBeStopped = false;
    else
        forceHangAnimation();
}

void VXLineProgressView::stopProgress()
{
    if (!m_continual) {
        stopHangAnimation();
        setHidden(true);
        return;
    }
    m_shouldBeStopped = true;
    auto self = std::static_pointer_cast<VXLineProgressView>(shared_from_this());
    std::weak_ptr<VXLineProgressView> weak = self;
    ui::AnimationContext::runAnimationGroup(
        [&](ui::AnimationContext& context) {
            context.setDuration(2.0);
            self->animator().setAlphaValue(0);
        },
        [weak] {
            if (auto view = weak.lock()) {
                view->setHidden(true);
                view->setAlphaValue(1);
            }
        });
}

// --- Glint

void VXLineProgressView::forceHangAnimation()
{
    updateHangAnimationLayerAfterDelay(0);
}

void VXLineProgressView::updateHangAnimationLayerAfterDelay(double delay)
{
    // The glint track spans the filled part of the bar, as drawn.
    ui::Rect track = bounds();
    hangBackgroundView()->setFrame({ track.origin, { track.width() * filledFraction(), track.height() } });
    stopHangAnimation();
    if (delay == 0 && base::RunLoop::main().isMainThread()) {
        startHangAnimation();
        return;
    }
    std::weak_ptr<VXLineProgressView> weak = std::static_pointer_cast<VXLineProgressView>(shared_from_this());
    m_scheduledStarts.push_back(base::RunLoop::main().scheduleAfter(delay, [weak] {
        if (auto view = weak.lock()) {
            view->m_scheduledStarts.clear();
            view->startHangAnimation();
        }
    }));
}

void VXLineProgressView::stopHangAnimation()
{
    auto glint = hangAnimationLayer();
    if (!m_hangAnimationKey.empty())
        glint->removeAnimationForKey(m_hangAnimationKey);
    if (!m_hangAnimationOpacityKey.empty())
        glint->removeAnimationForKey(m_hangAnimationOpacityKey);
    glint->removeFromSuperlayer();
    for (auto id : m_scheduledStarts)
        base::RunLoop::main().cancel(id);
    m_scheduledStarts.clear();
}

void VXLineProgressView::startHangAnimation()
{
    auto glint = hangAnimationLayer();
    auto track = hangBackgroundView();
    track->layer()->addSublayer(glint);
    // A continual bar's finished sweep stays on the layer (it keeps its final state);
    // take it off before the next one so that sweeps do not pile up.
    if (!m_hangAnimationKey.empty())
        glint->removeAnimationForKey(m_hangAnimationKey);

    const ui::Rect trackBounds = track->bounds();
    const double glintWidth = glint->bounds().width();
    const double middle = trackBounds.origin.y + 0.5 * trackBounds.height();
    auto sweep = ui::BasicAnimation::animationWithKeyPath("position");
    sweep->setFromValue(ui::Point { -0.5 * glintWidth, middle });
    sweep->setToValue(ui::Point { trackBounds.origin.x + trackBounds.width() + 0.5 * glintWidth, middle });
    sweep->setDuration(kSweepDuration);
    if (m_continual) {
        sweep->setRepeatCount(1);
        sweep->setFillMode(ui::FillMode::Forwards);
        sweep->setRemovedOnCompletion(false);
        sweep->setDelegate(std::static_pointer_cast<VXLineProgressView>(shared_from_this()));
    } else {
        sweep->setRepeatCount(std::numeric_limits<double>::infinity());
    }
    m_hangAnimationKey = timeKey("");
    glint->addAnimation(sweep, m_hangAnimationKey);
    animateOpacityIfNeeded();
}

void VXLineProgressView::animateOpacityIfNeeded()
{
    if (!m_animateOpacity)
        return;
    auto pulse = ui::BasicAnimation::animationWithKeyPath("opacity");
    pulse->setFromValue(0.0);
    pulse->setToValue(1.0);
    pulse->setAutoreverses(true);
    pulse->setDuration(1.0);
    pulse->setRepeatCount(std::numeric_limits<double>::infinity());
    m_hangAnimationOpacityKey = timeKey("opacity_");
    hangAnimationLayer()->addAnimation(pulse, m_hangAnimationOpacityKey);
}

void VXLineProgressView::animationDidStop(ui::Animation&, bool finished)
{
    if (!finished)
        return;
    setHidden(false);
    if (m_shouldBeStopped)
        m_shouldBeStopped = false;
    else
        startHangAnimation();
}

// --- Drawing and layout

double VXLineProgressView::filledFraction() const
{
    return std::isnan(m_progress) ? 0.0 : std::clamp(m_progress, 0.0, 1.0);
}

void VXLineProgressView::draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context)
{
    ui::View::draw(dirtyRect, context);
    const ui::Rect box = bounds();
    context.setFillColor(backgroundColor());
    context.fillPath(gfx::Path::roundedRect(box, 2, 2));

    const double fraction = filledFraction();
    if (fraction <= 0)
        return;
    context.setFillColor(color());
    context.fillPath(gfx::Path::roundedRect({ box.origin, { box.width() * fraction, box.height() } }, 2, 2));
}

void VXLineProgressView::resizeSubviewsWithOldSize(ui::Size oldSize)
{
    ui::View::resizeSubviewsWithOldSize(oldSize);
    if (bounds().size == oldSize)
        return;
    auto track = hangBackgroundView();
    const ui::Rect barBounds = bounds(); // the backing layer's bounds follow these
    const ui::Size trackSize = track->frame().size;
    track->setFrameOrigin({ std::round((barBounds.width() - trackSize.width) * 0.5),
        std::round((barBounds.height() - trackSize.height) * 0.5) });
}
