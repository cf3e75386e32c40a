#pragma once

#include "Color.h"
#include "View.h"

// The services component's widget base for a plain background-colour view. It fills its
// bounds with its colour and, while user interaction is on, takes the clicks that land on
// it so that nothing below it reacts.
class VXAbstractBackgroundView : public ui::View {
public:
    explicit VXAbstractBackgroundView(ui::Rect frame = {});

    gfx::Color backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const gfx::Color& color);

    bool userInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }

    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;
    // Without user interaction the view lets events through to what lies below it.
    ui::ViewPtr hitTest(ui::Point point) override;

private:
    gfx::Color m_backgroundColor;
    bool m_userInteractionEnabled = true;
};
