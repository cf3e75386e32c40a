#pragma once

#include "Application/UserStories/Toolbar/Layers/VXMaskPreviewController.h"

#include "Application.h"
#include "Modal/MenuItem.h"
#include "VXAbstractBackgroundView.h"

#include <memory>
#include <string>

class VXAbstractButton;
class VXMainModelProtocol;

// Posted with the filter as object when the pointer enters or leaves its header;
// userInfo {"status": bool}.
extern const std::string VXAdjustListHeaderMouseDidEnterNotification;

// The header's background.
class VXAdjustListHeaderBgView : public VXAbstractBackgroundView {
public:
    using VXAbstractBackgroundView::VXAbstractBackgroundView;
    // roundedCorners:cornerRadius: the corners (gfx::RectCorner bits) drawn round.
    void roundedCorners(unsigned corners, double radius);
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    unsigned m_corners = 0;
    double m_cornerRadius = 0;
};

// The header row of one filter in the filter list: the name button with the filter menu
// (reset, delete, blend mode, mask, duplicate), the on/off button, the mask thumbnail and
// the look of the edited filter. A pooled row: the list re-binds it with setLayer.
class VXAdjustListHeaderController : public VXMaskPreviewController, public ui::MenuItemTarget {
public:
    VXAdjustListHeaderController();
    ~VXAdjustListHeaderController() override;

    // Outlets.
    std::weak_ptr<VXAdjustListHeaderBgView> backgroundView;
    std::weak_ptr<VXAbstractButton> nameButton;
    std::weak_ptr<VXAbstractButton> btnEnable;

    std::shared_ptr<VXImageLayerProtocol> layer() const override { return m_filter.lock(); }
    void setLayer(const std::shared_ptr<VXImageLayerProtocol>& layer) override;
    bool selected() const override { return m_selectedLook; }
    void setSelected(bool selected) override;
    bool isEnter() const { return m_isEnter; }
    void setIsEnter(bool enter);

    void reconfigureWithCurrentLayer();
    void validateDisabledState();
    // Builds the filter menu and shows it from the view. The header keeps the menu it
    // shows: the menu's rows hold it weakly, and the popover alone does not keep it.
    ui::MenuPtr showMenu(const ui::ViewPtr& view, const ui::EventPtr& event);
    ui::MenuPtr filterMenu();
    // The menu shown last (null before the first).
    ui::MenuPtr lastMenu() const { return m_lastMenu; }

    void viewDidLoad() override;
    void mouseDown(const ui::Event& event) override;
    void rightMouseDown(const ui::Event& event) override;
    void nameAction(ui::Control& sender);
    void btnEnablePressed(ui::Control& sender);
    void resetFilter();
    void deleteFilter();
    // Removes a filter from the document's active layer. When the brush was editing its mask,
    // the brush lets go of it and the window returns to the main editing mode. The filter's
    // header and its body both delete through here.
    static void deleteFilterOfDocument(const std::shared_ptr<VXImageLayerProtocol>& filter,
                                       const std::shared_ptr<VXMainModelProtocol>& model);
    void duplicate();
    void menuItemBlendPressed(ui::MenuItem& item);

    // ui::MenuItemTarget
    bool respondsToMenuAction(const std::string& action) const override;
    void performMenuAction(const std::string& action, ui::MenuItem& sender) override;
    bool validateMenuItem(const ui::MenuItem& item) override;

private:
    // In the brush and gradient tools: makes the filter the one whose mask the tool edits.
    void chooseForMaskTools();
    // Moves the observation of the mask's changes to the filter's current mask object.
    void observeMaskOfFilter(const std::shared_ptr<VXImageLayerProtocol>& filter);

    std::weak_ptr<VXImageLayerProtocol> m_filter;
    std::weak_ptr<base::Object> m_observedMask;
    ui::Application::MonitorToken m_eventMonitor;
    ui::MenuPtr m_lastMenu;
    bool m_selectedLook = false;
    bool m_isEnter = false;
};
