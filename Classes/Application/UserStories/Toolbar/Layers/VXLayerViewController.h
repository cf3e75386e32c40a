#pragma once

#include "VXMaskPreviewController.h"

#include "Controls/TextField.h"

#include <memory>

class VXAbstractBackgroundView;
class VXAbstractButton;
class VXLayerMaskProtocol;
class VXLayerMenuController;
class VXLayerListProtocol;

// One row of the layers list: the enable box, the layer's name (renamed in place), the
// picture of an image layer or the indicator of an adjustment layer, and the mask
// thumbnail; its right-click menu is the layer menu. The active layer's row and rows of
// the multi-selection show the selected colour; the edited layer's row has an orange frame.
class VXLayerViewController : public VXMaskPreviewController, public ui::TextFieldDelegate {
public:
    VXLayerViewController();
    ~VXLayerViewController() override;

    // Outlets.
    std::weak_ptr<VXAbstractBackgroundView> backgroundView;
    std::weak_ptr<VXAbstractButton> disableStateButton;
    std::weak_ptr<ui::TextField> layerNameField;
    std::weak_ptr<ui::ImageView> imageViewImageLayerPreview;
    std::weak_ptr<ui::View> settingsButton;

    std::shared_ptr<VXLayerListProtocol> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXLayerListProtocol>& delegate) { m_delegate = delegate; }

    std::shared_ptr<VXImageLayerProtocol> layer() const override { return m_layer.lock(); }
    void setLayer(const std::shared_ptr<VXImageLayerProtocol>& layer) override;
    bool selected() const override;
    void setSelected(bool selected) override;

    std::shared_ptr<VXLayerMenuController> menuController();
    // The layer menu the row shows on a right click (built ahead of time).
    ui::MenuPtr contextMenu() const { return m_contextMenu; }

    void setLayerName(const std::string& name);
    void setEnabled(ui::Control& sender);
    void endTextEditing(ui::Control& sender);

    void viewDidLoad() override;
    void viewWillAppear() override;
    // A click anywhere on the row goes on to the list, which selects the row; a double click
    // on the name starts renaming the layer.
    void mouseDown(const ui::Event& event) override;
    void rightMouseDown(const ui::Event& event) override;

    void editedLayerDidChange();
    void validateActiveLayer();
    void validateEnableState();
    void validateLayerNameField();
    void validateState();
    void updateContextMenu();
    void updateImageLayerPreviewForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer);

    // Colours of the row (background of the active or selected row, of the others, the
    // edited layer's frame).
    static gfx::Color activeColor() { return gfx::Color(77 / 255.0, 100 / 255.0, 131 / 255.0, 1); }
    static gfx::Color normalColor() { return gfx::Color(43 / 255.0, 43 / 255.0, 43 / 255.0, 1); }
    static gfx::Color editedBorderColor() { return gfx::Color(1, 137 / 255.0, 24 / 255.0, 1); }

    // ui::TextFieldDelegate
    bool controlTextViewDoCommandBySelector(ui::TextField& field, ui::FieldEditor& editor, const std::string& command) override;
    void controlTextDidEndEditing(ui::TextField& field, ui::TextMovement movement) override;

private:
    void observeLayer(const std::shared_ptr<VXImageLayerProtocol>& layer);
    // Follows the layer's current mask object (none for a null layer).
    void observeMaskOfLayer(const std::shared_ptr<VXImageLayerProtocol>& layer);

    std::weak_ptr<VXImageLayerProtocol> m_layer;
    std::weak_ptr<VXLayerMaskProtocol> m_observedMask;
    std::weak_ptr<VXLayerListProtocol> m_delegate;
    std::shared_ptr<VXLayerMenuController> m_menuController;
    ui::MenuPtr m_contextMenu;
    bool m_ownSelected = false;
};
