#pragma once

#include "Application.h"
#include "Common/VXSearchFieldController.h"
#include "Common/VXViewController.h"
#include "Controls/ImageView.h"
#include "Controls/TextField.h"
#include "Lists/ScrollView.h"
#include "Lists/TableView.h"
#include "NotificationCenter.h"
#include "Value.h"
#include "VXAbstractBackgroundView.h"
#include "VXEffectSelectionCellController.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VXAbstractButton;

// The filter picker: the engine's filter catalogue by category, a search field, the
// user's favourite and recent filters, and a description pane for the filter under the
// pointer. The side panel makes one per window, sets its document, close handler and
// catalogue, places its view, shows and hides it and sets `shown`.
class VXEffectSelectionController : public VXViewController,
                                    public VXSearchFieldControllerDelegate,
                                    public VXEffectSelectionCellControllerDelegate,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate {
public:
    static const std::string kInterfaceName;
    // User-defaults key: whether the description pane is open (absent: open).
    static const std::string kDescSectionIsOpenKey;
    // Categories; each category button carries its number as tag.
    enum Category : unsigned { Color = 0, Creative, TonalEnhance, Detail, Utility, All, Favorites, Recent, New };
    static constexpr unsigned kCategoryCount = 9;
    // The window height below which the sample images are hidden.
    static constexpr double kMinimumHeightForPreviewImages = 690;

    VXEffectSelectionController();
    ~VXEffectSelectionController() override;

    // --- What the side panel sets and reads
    using CloseHandler = std::function<void()>;
    const CloseHandler& closeHandler() const { return m_closeHandler; }
    void setCloseHandler(CloseHandler handler) { m_closeHandler = std::move(handler); }
    const base::Value::Array& effectsInfo() const { return m_effectsInfo; }
    // Keeps the catalogue and rebuilds the All list.
    void setEffectsInfo(const base::Value& effectsInfo);
    bool shown() const { return m_shown; }
    // Showing again lifts the mouse-up lock of the last closing.
    void setShown(bool shown);

    // --- State
    const base::Value::Array& allAdjLayers() const { return m_allAdjLayers; }
    const base::Value::Array& adjLayersOfSelectedGroup() const { return m_adjLayersOfSelectedGroup; }
    const base::Value::Array& filteredAdjLayersOfSelectedGroup() const { return m_filtered; }
    const base::Value::Array& favorites() const { return m_favorites; }
    const base::Value::Array& recents() const { return m_recents; }
    unsigned selectedCategoryBtnType() const { return m_selectedCategory; }
    std::shared_ptr<VXEffectSelectionCellController> selectedCell() const { return m_selectedCell.lock(); }
    bool mouseUpLocked() const { return m_mouseUpLocked; }
    // The rows made for the list on screen, by filter identifier.
    const std::map<std::string, std::shared_ptr<VXEffectSelectionCellController>>& cellControllers() const
    {
        return m_cellControllers;
    }
    // The list the table shows now.
    const base::Value::Array& shownList() const;
    const std::vector<std::shared_ptr<VXAbstractButton>>& groupButtons();
    std::shared_ptr<VXSearchFieldController> searchFieldController() const { return m_searchFieldController; }

    // --- Outlets
    std::shared_ptr<ui::TableView> tableView() const { return m_tableView; }
    std::shared_ptr<ui::ScrollView> scrollView() const { return m_scrollView; }
    std::shared_ptr<ui::View> viewGroupSelectButtons() const { return m_groupButtonsView.lock(); }
    std::shared_ptr<ui::View> searchFieldContainer() const { return m_searchFieldContainer.lock(); }
    std::shared_ptr<ui::TextField> infoEffectTitle() const { return m_infoTitle.lock(); }
    std::shared_ptr<ui::TextField> infoEffectDescription() const { return m_infoDescription.lock(); }
    std::shared_ptr<ui::ImageView> beforeInfoEffectImage() const { return m_beforeImage.lock(); }
    std::shared_ptr<ui::ImageView> afterInfoEffectImage() const { return m_afterImage.lock(); }
    std::shared_ptr<VXAbstractBackgroundView> beforeView() const { return m_beforeView.lock(); }
    std::shared_ptr<VXAbstractBackgroundView> afterView() const { return m_afterView.lock(); }
    std::shared_ptr<ui::View> previewImagesBlock() const { return m_previewImagesBlock.lock(); }
    std::shared_ptr<ui::View> descriptionView() const { return m_descriptionView.lock(); }
    std::shared_ptr<ui::View> descriptionClipView() const { return m_descriptionClip.lock(); }
    std::shared_ptr<VXAbstractBackgroundView> popoverView() const { return m_popoverView.lock(); }
    std::shared_ptr<VXAbstractButton> showDescriptionBtn() const { return m_showDescriptionBtn.lock(); }
    std::shared_ptr<VXAbstractButton> closeBtn() const { return m_closeBtn.lock(); }
    // The visible width of the description pane (0 while closed).
    double descriptionWidth() const;

    // --- View
    void viewDidLoad() override;
    void viewDidAppear() override;

    // --- Actions
    void btnGroupSelectPressed(ui::Control& sender);
    void btnClosePressed(ui::Control& sender);
    void btnShowHideDescViewPressed(ui::Control& sender);

    // --- Categories, lists and search
    static std::string categoryNameForId(unsigned category);
    void pushCategoryButton(unsigned category);
    void applySearchStringIfExists();
    // Entries whose (localized) name or description holds the whole phrase, then those
    // that hold every word somewhere in name or description, each pass in list order.
    static base::Value::Array filteredArrayUsingSearchString(const base::Value::Array& list, const std::string& text);
    void updateAllAdjLayers();
    // The All list of a catalogue: visible groups' usable entries, first of each exact name,
    // sorted by name without case.
    static base::Value::Array allAdjLayersOfCatalogue(const base::Value::Array& groups);
    base::Value::Array adjustmentLayersForGroupName(const std::string& name) const;
    static base::Value::Array sortAdjLayers(const base::Value::Array& list);
    // The Name of the first catalogue entry with the identifier; empty when none.
    std::string adjustmentLayerNameForIdentifier(const std::string& identifier) const;
    std::shared_ptr<VXEffectSelectionCellController> effectSelectionCellControllForLayerIdentifier(
        const std::string& identifier);
    void updateEffectInfoForLayerInfo(const base::Value& entry);
    void showDescription(bool show, bool animated);
    void updateFavorites();
    void updateRecents();
    void dismiss();
    void appTransitStart(const base::Notification& notification);
    void boundsDidChange(const base::Notification& notification);
    void adjustmentLayerCellSelectionHandler();

    // --- Favourites and recents files
    // <container>/<name>/<name>.plist; the folder is made when missing.
    static std::string plistPathForName(const std::string& name);
    static base::Value::Array getFavoriteItems();
    static base::Value::Array getRecentItems();
    static bool setRecentItems(const base::Value::Array& items);
    // Writes the favourites; only a stored list becomes `favorites`. False when not stored.
    bool setFavoriteItems(const base::Value::Array& items);
    // An {"Identifier", "Name"} list from a file: empty when missing or damaged; elements
    // without a string identifier are dropped.
    static base::Value::Array readItemsAtPath(const std::string& path);

    // --- VXSearchFieldControllerDelegate
    void searchFieldTextDidChange(VXSearchField& field) override;
    bool respondsToSearchFieldDoCommandBySelector() const override { return true; }
    bool searchFieldDoCommandBySelector(VXSearchField& field, const std::string& command) override;

    // --- VXEffectSelectionCellControllerDelegate
    void selectCellWithLayerIdentifier(const std::shared_ptr<VXEffectSelectionCellController>& cell,
                                       const std::string& identifier) override;
    bool cellIsMouseUpLocked(const VXEffectSelectionCellController& cell) const override;

    // --- Table
    size_t numberOfRowsInTableView(ui::TableView& table) override;
    ui::ViewPtr viewForRow(ui::TableView& table, size_t row) override;
    std::optional<double> heightOfRow(ui::TableView&, size_t) override
    {
        return VXEffectSelectionCellController::kRowHeight;
    }
    bool shouldSelectRow(ui::TableView&, size_t) override { return false; }

private:
    static void registerInterface();
    void configCategorySelectButtons();
    void configTableView();
    void prepareEffectDescription();
    void highlightRowAfterListChange(const std::string& keptIdentifier);
    void setupPopoverBackground();
    std::string searchText() const;
    const base::Value& catalogueEntryForIdentifier(const std::string& identifier) const;

    CloseHandler m_closeHandler;
    base::Value::Array m_effectsInfo;
    bool m_shown = false;
    base::Value::Array m_allAdjLayers;
    base::Value::Array m_adjLayersOfSelectedGroup;
    base::Value::Array m_filtered;
    base::Value::Array m_favorites;
    base::Value::Array m_recents;
    unsigned m_selectedCategory = All;
    std::map<std::string, std::shared_ptr<VXEffectSelectionCellController>> m_cellControllers;
    std::weak_ptr<VXEffectSelectionCellController> m_selectedCell;
    bool m_selectDefaultCell = false;
    bool m_mouseUpLocked = false;
    bool m_descriptionOpen = true;
    std::vector<std::shared_ptr<VXAbstractButton>> m_groupButtons;
    bool m_groupButtonsMade = false;
    std::shared_ptr<VXSearchFieldController> m_searchFieldController;
    ui::Application::MonitorToken m_eventMonitor;

    std::shared_ptr<ui::TableView> m_tableView;
    std::shared_ptr<ui::ScrollView> m_scrollView;
    std::weak_ptr<ui::View> m_groupButtonsView;
    std::weak_ptr<ui::View> m_searchFieldContainer;
    std::weak_ptr<ui::TextField> m_infoTitle;
    std::weak_ptr<ui::TextField> m_infoDescription;
    std::weak_ptr<ui::ImageView> m_beforeImage;
    std::weak_ptr<ui::ImageView> m_afterImage;
    std::weak_ptr<VXAbstractBackgroundView> m_beforeView;
    std::weak_ptr<VXAbstractBackgroundView> m_afterView;
    std::weak_ptr<ui::View> m_previewImagesBlock;
    std::weak_ptr<ui::View> m_descriptionView;
    std::weak_ptr<ui::View> m_descriptionClip;
    std::weak_ptr<VXAbstractBackgroundView> m_popoverView;
    std::weak_ptr<VXAbstractButton> m_showDescriptionBtn;
    std::weak_ptr<VXAbstractButton> m_closeBtn;
};
