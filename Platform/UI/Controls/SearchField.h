#pragma once

#include "TextField.h"

namespace ui {

// A text field for search terms: a magnifier at the left and, while there is text, a
// cancel button at the right that empties the field and sends the action. By default the
// action goes out on every change (incremental search); with sendsWholeSearchString only
// on Return and cancel.
class SearchField : public TextField {
public:
    explicit SearchField(Rect frame = {}, std::string text = {});

    bool sendsWholeSearchString() const { return m_sendsWholeSearchString; }
    void setSendsWholeSearchString(bool whole);

    Rect searchButtonRect() const;
    Rect cancelButtonRect() const;
    bool isCancelButtonVisible() const { return !stringValue().empty(); }
    // Empties the field and sends the action, as a click on the cancel button does.
    void cancel();

    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

protected:
    Rect textRect() const override;

private:
    bool m_sendsWholeSearchString = false;
    bool m_cancelPressed = false;
};

} // namespace ui
