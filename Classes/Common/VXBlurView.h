#pragma once

#include "Color.h"
#include "Controls/ImageView.h"
#include "View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The translucent material under the tool option bar: a vibrant dark surface over what the
// window shows behind it. Draws unflipped; its rounded corners are in the services' corner
// bits (VXSRectCorner).
class VXVisualEffectView : public ui::View {
public:
    enum class BlendingMode { BehindWindow = 0, WithinWindow = 1 };
    enum class State { FollowsWindowActiveState = 0, Active = 1, Inactive = 2 };

    explicit VXVisualEffectView(ui::Rect frame = {});

    const std::string& appearanceName() const { return m_appearanceName; }
    void setAppearanceName(const std::string& name);
    BlendingMode blendingMode() const { return m_blendingMode; }
    void setBlendingMode(BlendingMode mode) { m_blendingMode = mode; }
    State state() const { return m_state; }
    void setState(State state) { m_state = state; }

    // Rounds the given corners by radius (the services' view addition).
    void roundedCorners(uint64_t corners, double radius);
    uint64_t roundedCornerSet() const { return m_corners; }
    double roundedCornerRadius() const { return m_cornerRadius; }

    // The material's colour.
    static gfx::Color vibrantDarkColor();
    static constexpr double kBlurRadius = 16;

    // While translucent surfaces are allowed (reduceTransparency()) and the view is not
    // inactive, what lies behind it shows through blurred under the material; otherwise
    // the material is a flat, opaque fill.
    bool isBlurring() const;
    double backdropBlurRadius() const override { return isBlurring() ? kBlurRadius : 0; }
    // The backdrop shows within the material's rounded shape.
    void clipToBackdropShape(gfx::GraphicsContext& context) const override;
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    std::string m_appearanceName;
    BlendingMode m_blendingMode = BlendingMode::BehindWindow;
    State m_state = State::FollowsWindowActiveState;
    uint64_t m_corners = 0;
    double m_cornerRadius = 0;
};

// The rounded, bordered, optionally blurred backing of the tool option bar. Flipped.
class VXBlurView : public ui::View {
public:
    explicit VXBlurView(ui::Rect frame = {});

    bool isFlipped() const override { return true; }

    std::optional<gfx::Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const std::optional<gfx::Color>& color);
    std::optional<gfx::Color> borderColor() const { return m_borderColor; }
    void setBorderColor(const std::optional<gfx::Color>& color);
    // Stored only for callers; the border is always drawn 1 point wide.
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    // Stored only; the drawing uses fixed radii (10 for the fill, 15 for the border).
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    // Corner bits as in VXSRectCorner.
    uint64_t roundedCorners() const { return m_roundedCorners; }
    void setRoundedCorners(uint64_t corners);

    bool blurEnabled() const { return m_blurEnabled; }
    void setBlurEnabled(bool enabled);
    // Whether blurred surfaces may be drawn (see reduceTransparency()).
    static bool supportBlurredBackground();

    // The visual-effect view, made on first use.
    std::shared_ptr<VXVisualEffectView> blurredView();
    // Replaces the border view: removes the previous one from its superview and returns a
    // new one (not yet added) drawing the border, or null without a border colour. Every
    // call makes a new view, so a caller adds and pins the very view it got.
    std::shared_ptr<ui::ImageView> borderImageView();

    void setFrame(ui::Rect frame) override;
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    void addPinnedBorderView();

    std::optional<gfx::Color> m_backgroundColor;
    std::optional<gfx::Color> m_borderColor;
    double m_borderWidth = 0;
    double m_cornerRadius = 0;
    uint64_t m_roundedCorners = 0;
    bool m_blurEnabled = false;
    std::shared_ptr<VXVisualEffectView> m_blurredView;
    std::shared_ptr<ui::ImageView> m_borderImageView;
    bool m_borderAddPending = false;
};
