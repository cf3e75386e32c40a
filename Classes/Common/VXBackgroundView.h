#pragma once

#include "Color.h"
#include "Image.h"
#include "Observable.h"
#include "View.h"

#include <cstdint>
#include <optional>
#include <string>

// A general background: fills with a colour or a pattern image, shows a picture at natural
// size, fitted or filled, and can draw a selection frame and a shading gradient over the
// picture.
class VXBackgroundView : public ui::View {
public:
    // How the background image is placed (any other value draws at natural size).
    enum ContentMode : int32_t { ContentModeNatural = 0, ContentModeAspectFit = 1, ContentModeAspectFill = 2 };

    explicit VXBackgroundView(ui::Rect frame = {});

    std::optional<gfx::Color> backgroundColor() const { return m_backgroundColor; }
    // Always redraws.
    void setBackgroundColor(const std::optional<gfx::Color>& color);
    const gfx::Image& backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const gfx::Image& image);
    // A named image (see gfx::Image::named) tiled over the background when there is no colour.
    const std::string& patternImageName() const { return m_patternImageName; }
    void setPatternImageName(const std::string& name);
    // Only stored: the named image becomes the background image at the next drawing.
    const std::string& backgroundImageName() const { return m_backgroundImageName; }
    void setBackgroundImageName(const std::string& name) { m_backgroundImageName = name; }

    int32_t contentMode() const { return m_contentMode.get(); }
    void setContentMode(int32_t mode);
    // Observers hear every change of the content mode (old, new).
    [[nodiscard]] base::Observation observeContentMode(base::Observable<int32_t>::Observer observer);

    bool canMoveWindow() const { return m_canMoveWindow; }
    void setCanMoveWindow(bool value) { m_canMoveWindow = value; }
    bool drawsSelectionFrame() const { return m_drawsSelectionFrame; }
    void setDrawsSelectionFrame(bool value) { m_drawsSelectionFrame = value; }
    // Paints the pattern into an image of the bounds' size first, then draws that image.
    bool drawPatternToImage() const { return m_drawPatternToImage; }
    void setDrawPatternToImage(bool value) { m_drawPatternToImage = value; }
    // Shades the background image with a gradient, dark at the bottom.
    bool applyGradient() const { return m_applyGradient; }
    void setApplyGradient(bool value) { m_applyGradient = value; }

    // Whether a drag that starts here moves the window.
    bool mouseDownCanMoveWindow() const override { return m_canMoveWindow; }
    virtual void viewDidEndLiveResize();

    // Where the background image is drawn in bounds of the given size (empty without an
    // image).
    ui::Rect backgroundImageRect(ui::Size boundsSize) const;
    // The colour of the selection frame.
    static gfx::Color selectionFrameColor();

    // A Control-click acts as a right click.
    void mouseDown(const ui::Event& event) override;
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    std::optional<gfx::Color> m_backgroundColor;
    gfx::Image m_backgroundImage;
    std::string m_patternImageName;
    std::string m_backgroundImageName;
    base::Observable<int32_t> m_contentMode { ContentModeNatural };
    bool m_canMoveWindow = false;
    bool m_drawsSelectionFrame = false;
    bool m_drawPatternToImage = false;
    bool m_applyGradient = false;
};
