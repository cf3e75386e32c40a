#include "VXBlurView.h"

#include "GraphicsContext.h"
#include "LayoutEngine.h"
#include "RunLoop.h"
#include "VXAccessibility.h"
#include "VXSBezierPath.h"
#include "VXViewAdditions.h"

#include <cmath>

namespace {

// Exchanges the top and bottom corner bits (0 with 2, 1 with 3).
uint64_t mirroredTopToBottom(uint64_t corners)
{
    return (corners & ~uint64_t(0xF)) | ((corners & 0x3) << 2) | ((corners & 0xC) >> 2);
}

// The border of a blur view as an image of the size the blur view had when the border view
// was made, drawn when it is shown from the blur view's current border colour and corners.
class VXBorderImageView : public ui::ImageView {
public:
    VXBorderImageView(ui::Size imageSize, std::weak_ptr<VXBlurView> owner)
        : m_imageSize(imageSize)
        , m_owner(std::move(owner))
    {
    }

    void draw(const ui::Rect&, gfx::GraphicsContext& context) override
    {
        auto owner = m_owner.lock();
        if (!owner || !owner->borderColor() || m_imageSize.isEmpty())
            return;
        double scale = context.backingScale();
        gfx::Image image(static_cast<int>(std::ceil(m_imageSize.width * scale)),
                         static_cast<int>(std::ceil(m_imageSize.height * scale)),
                         gfx::PixelFormat::RGBA8Premultiplied, scale);
        {
            gfx::GraphicsContext imageContext(image);
            gfx::Path path = VXSBezierPath::bezierPathWithRect(gfx::Rect({ 0, 0 }, m_imageSize), 15,
                                                               static_cast<unsigned>(owner->roundedCorners()));
            path.setLineJoin(gfx::LineJoin::Round);
            path.setLineWidth(1);
            imageContext.setStrokeColor(*owner->borderColor());
            imageContext.strokePath(path);
        }
        context.drawImage(image, bounds());
    }

    // The blur view changed size: the border is drawn anew at the new size.
    void setImageSize(ui::Size size)
    {
        if (size == m_imageSize)
            return;
        m_imageSize = size;
        setNeedsDisplay(true);
    }

private:
    ui::Size m_imageSize;
    std::weak_ptr<VXBlurView> m_owner;
};

} // namespace

// --- VXVisualEffectView

VXVisualEffectView::VXVisualEffectView(ui::Rect frame)
    : ui::View(frame)
{
}

void VXVisualEffectView::setAppearanceName(const std::string& name)
{
    m_appearanceName = name;
    setNeedsDisplay(true);
}

void VXVisualEffectView::roundedCorners(uint64_t corners, double radius)
{
    if (corners == m_corners && radius == m_cornerRadius)
        return;
    m_corners = corners;
    m_cornerRadius = radius;
    setNeedsDisplay(true);
}

gfx::Color VXVisualEffectView::vibrantDarkColor()
{
    return gfx::Color::fromCalibratedRGBA(0.11, 0.11, 0.12, 0.82);
}

bool VXVisualEffectView::isBlurring() const
{
    return m_state != State::Inactive && reduceTransparency();
}

void VXVisualEffectView::clipToBackdropShape(gfx::GraphicsContext& context) const
{
    context.clipToPath(VXSBezierPath::bezierPathWithRect(bounds(), m_cornerRadius, static_cast<unsigned>(m_corners)));
}

void VXVisualEffectView::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    gfx::Color material = vibrantDarkColor();
    if (!isBlurring())
        material = gfx::Color::fromCalibratedRGBA(material.red(), material.green(), material.blue(), 1);
    context.setFillColor(material);
    context.fillPath(VXSBezierPath::bezierPathWithRect(bounds(), m_cornerRadius, static_cast<unsigned>(m_corners)));
}

// --- VXBlurView

VXBlurView::VXBlurView(ui::Rect frame)
    : ui::View(frame)
{
}

void VXBlurView::setBackgroundColor(const std::optional<gfx::Color>& color)
{
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    setNeedsDisplay(true);
}

void VXBlurView::setBorderColor(const std::optional<gfx::Color>& color)
{
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    setNeedsDisplay(true);
}

void VXBlurView::setBorderWidth(double width)
{
    if (width == m_borderWidth)
        return;
    m_borderWidth = width;
    setNeedsDisplay(true);
}

void VXBlurView::setRoundedCorners(uint64_t corners)
{
    if (corners == m_roundedCorners)
        return;
    m_roundedCorners = corners;
    setNeedsDisplay(true);
}

bool VXBlurView::supportBlurredBackground()
{
    return reduceTransparency();
}

void VXBlurView::setBlurEnabled(bool enabled)
{
    if (enabled == m_blurEnabled)
        return;
    m_blurEnabled = enabled;
    if (enabled && supportBlurredBackground()) {
        auto effect = blurredView();
        addSubview(effect);
        VXViewAdditions::addSuperviewSizedConstraints(effect);
        addPinnedBorderView();
    } else if (m_blurredView) {
        m_blurredView->removeFromSuperview();
    }
}

std::shared_ptr<VXVisualEffectView> VXBlurView::blurredView()
{
    if (!m_blurredView) {
        m_blurredView = std::make_shared<VXVisualEffectView>(bounds());
        m_blurredView->setAppearanceName("VibrantDark");
        m_blurredView->setBlendingMode(VXVisualEffectView::BlendingMode::WithinWindow);
        m_blurredView->setState(VXVisualEffectView::State::Active);
        m_blurredView->setTranslatesAutoresizingMaskIntoConstraints(false);
    }
    return m_blurredView;
}

std::shared_ptr<ui::ImageView> VXBlurView::borderImageView()
{
    if (m_borderImageView) {
        m_borderImageView->removeFromSuperview();
        m_borderImageView = nullptr;
    }
    if (!m_borderColor)
        return nullptr;
    std::weak_ptr<VXBlurView> self = std::static_pointer_cast<VXBlurView>(weak_from_this().lock());
    m_borderImageView = std::make_shared<VXBorderImageView>(bounds().size, self);
    m_borderImageView->setTranslatesAutoresizingMaskIntoConstraints(false);
    return m_borderImageView;
}

void VXBlurView::addPinnedBorderView()
{
    if (auto border = borderImageView()) {
        addSubview(border);
        VXViewAdditions::addSuperviewSizedConstraints(border);
    }
}

void VXBlurView::setFrame(ui::Rect frame)
{
    ui::View::setFrame(frame);
    // Frames change inside layout passes, which must never see a subview replaced: the
    // border already shown is redrawn at the new size; a missing one is added afterwards.
    if (m_borderImageView && m_borderImageView->superview().get() == this) {
        if (auto border = std::dynamic_pointer_cast<VXBorderImageView>(m_borderImageView))
            border->setImageSize(bounds().size);
        return;
    }
    if (!m_borderColor || m_borderAddPending)
        return;
    if (!ui::LayoutEngine::isInLayoutPass()) {
        addPinnedBorderView();
        return;
    }
    m_borderAddPending = true;
    std::weak_ptr<VXBlurView> weak = std::static_pointer_cast<VXBlurView>(weak_from_this().lock());
    base::RunLoop::main().post([weak] {
        auto view = weak.lock();
        if (!view)
            return;
        view->m_borderAddPending = false;
        if (!view->m_borderImageView || view->m_borderImageView->superview().get() != view.get())
            view->addPinnedBorderView();
    });
}

void VXBlurView::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    context.saveGState();
    if (m_backgroundColor) {
        context.setFillColor(*m_backgroundColor);
        context.fillPath(VXSBezierPath::bezierPathWithRect(bounds(), 10, static_cast<unsigned>(m_roundedCorners)));
    }
    // The visual-effect view draws unflipped, so its corners are the mirror of ours.
    blurredView()->roundedCorners(mirroredTopToBottom(m_roundedCorners), 10);
    context.restoreGState();
}
