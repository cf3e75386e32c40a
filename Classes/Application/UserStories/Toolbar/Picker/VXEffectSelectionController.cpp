#include "VXEffectSelectionController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Common/VXMultiLineTextField.h"
#include "Common/VXSearchField.h"
#include "FileManager.h"
#include "Image.h"
#include "InterfaceBuilder.h"
#include "Log.h"
#include "PropertyList.h"
#include "RunLoop.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "UserDefaults.h"
#include "VXAbstractButton.h"
#include "VXSFileManager.h"
#include "VXSLocalization.h"
#include "VXSString.h"
#include "ViewAnimator.h"
#include "Window.h"

#include <algorithm>
#include <optional>

const std::string VXEffectSelectionController::kInterfaceName = "VXEffectSelectionController";
const std::string VXEffectSelectionController::kDescSectionIsOpenKey = "VXEffectSelectionDescSectionIsOpen";

namespace {

constexpr double kListWidth = 280;
constexpr double kDescriptionWidth = 300;
constexpr double kHeight = 520;
constexpr double kDescriptionAnimationDuration = 0.3;
// A favourites or recents file larger than this is not a list we wrote.
constexpr std::uint64_t kMaximumItemsFileSize = 4 * 1024 * 1024;
// The vignette centre mode: a transit from it keeps the picker open.
constexpr unsigned kVignetteCenterMode = 1001;

const gfx::Color kButtonTitleColor(238 / 255.0, 238 / 255.0, 238 / 255.0, 1);
const gfx::Color kButtonSelectedTitleColor(255 / 255.0, 137 / 255.0, 24 / 255.0, 1);

// UTF-8 to code points; a broken byte stands for itself.
std::u32string decode(const std::string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra == 0 || i + extra >= text.size()) {
            out.push_back(c);
            ++i;
            continue;
        }
        char32_t cp = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// Simple case folding for Latin, Greek and Cyrillic letters.
char32_t fold(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 32;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB) || (c >= 0x410 && c <= 0x42F))
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c >= 0x100 && c <= 0x17F && c % 2 == 0 && c != 0x130 && c != 0x138)
        return c + 1;
    return c;
}

std::u32string folded(const std::string& text)
{
    std::u32string s = decode(text);
    for (auto& c : s)
        c = fold(c);
    return s;
}

bool containsFolded(const std::u32string& haystack, const std::u32string& needle)
{
    return haystack.find(needle) != std::u32string::npos;
}

std::string stringOf(const base::Value& entry, const char* key)
{
    const base::Value& v = entry[key];
    return v.isString() ? v.asString() : std::string();
}

bool hasString(const base::Value& entry, const char* key)
{
    return entry.isDictionary() && entry[key].isString();
}

// Entries a row can stand for: an identifier and a description to show.
bool isUsableEntry(const base::Value& entry)
{
    return hasString(entry, "Identifier") && !entry["Identifier"].asString().empty() && hasString(entry, "InfoDescription");
}

// Case-insensitive, not locale-aware order of names.
bool lessByName(const base::Value& a, const base::Value& b)
{
    std::u32string x = folded(stringOf(a, "Name"));
    std::u32string y = folded(stringOf(b, "Name"));
    return x < y;
}

} // namespace

// --- Construction and interface

void VXEffectSelectionController::registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, kListWidth + kDescriptionWidth, kHeight));
        auto popover = std::make_shared<VXAbstractBackgroundView>(root->bounds());
        popover->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
        root->addSubview(popover);

        auto close = std::make_shared<VXAbstractButton>(ui::Rect(8, kHeight - 30, 22, 22), "\u2715");
        auto search = std::make_shared<ui::View>(ui::Rect(36, kHeight - 30, kListWidth - 72, 22));
        auto toggle = std::make_shared<VXAbstractButton>(ui::Rect(kListWidth - 30, kHeight - 30, 22, 22), "i");
        toggle->setButtonType(ui::ButtonType::PushOnPushOff);
        auto groups = std::make_shared<ui::View>(ui::Rect(8, kHeight - 124, kListWidth - 16, 88));
        // Three rows of three, in tag order from the top left.
        const unsigned order[] = { All, Favorites, Recent, Color, Creative, TonalEnhance, Detail, Utility, New };
        // The last column holds the longest title ("Tonal Enhance"): it is the widest.
        const double third = kListWidth - 16 - 2 * 80;
        const double columnX[] = { 0, 80, 160 }, columnWidth[] = { 80, 80, third };
        for (unsigned i = 0; i < kCategoryCount; ++i) {
            auto b = std::make_shared<VXAbstractButton>(
                ui::Rect(columnX[i % 3], 88 - 28 * (i / 3 + 1), columnWidth[i % 3], 26));
            b->setTag(order[i]);
            groups->addSubview(b);
        }
        auto [table, scroll] = ui::TableView::createInScrollView(ui::Rect(8, 8, kListWidth - 16, kHeight - 140));
        table->setRowHeight(VXEffectSelectionCellController::kRowHeight);
        table->setAllowsEmptySelection(true);

        auto clip = std::make_shared<ui::View>(ui::Rect(kListWidth, 0, kDescriptionWidth, kHeight));
        auto description = std::make_shared<ui::View>(ui::Rect(0, 0, kDescriptionWidth, kHeight));
        auto title = ui::TextField::label("", ui::Rect(10, kHeight - 40, kDescriptionWidth - 20, 24));
        auto text = std::make_shared<VXMultiLineTextField>(ui::Rect(10, 300, kDescriptionWidth - 20, kHeight - 350));
        auto images = std::make_shared<ui::View>(ui::Rect(10, 10, kDescriptionWidth - 20, 280));
        auto beforeFrame = std::make_shared<VXAbstractBackgroundView>(ui::Rect(0, 145, kDescriptionWidth - 20, 135));
        auto afterFrame = std::make_shared<VXAbstractBackgroundView>(ui::Rect(0, 0, kDescriptionWidth - 20, 135));
        auto before = std::make_shared<ui::ImageView>(beforeFrame->bounds().insetBy(2, 2));
        auto after = std::make_shared<ui::ImageView>(afterFrame->bounds().insetBy(2, 2));
        beforeFrame->addSubview(before);
        afterFrame->addSubview(after);
        images->addSubview(beforeFrame);
        images->addSubview(afterFrame);
        for (auto& v : std::vector<ui::ViewPtr> { title, text, images })
            description->addSubview(v);
        clip->addSubview(description);

        for (auto& v : std::vector<ui::ViewPtr> { close, search, toggle, groups, scroll, clip })
            root->addSubview(v);

        if (auto* picker = dynamic_cast<VXEffectSelectionController*>(&owner)) {
            auto self = std::static_pointer_cast<VXEffectSelectionController>(picker->shared_from_this());
            picker->m_popoverView = popover;
            picker->m_closeBtn = close;
            picker->m_searchFieldContainer = search;
            picker->m_showDescriptionBtn = toggle;
            picker->m_groupButtonsView = groups;
            picker->m_tableView = table;
            picker->m_scrollView = scroll;
            picker->m_descriptionClip = clip;
            picker->m_descriptionView = description;
            picker->m_infoTitle = title;
            picker->m_infoDescription = text;
            picker->m_previewImagesBlock = images;
            picker->m_beforeView = beforeFrame;
            picker->m_afterView = afterFrame;
            picker->m_beforeImage = before;
            picker->m_afterImage = after;
            close->setTarget(self, &VXEffectSelectionController::btnClosePressed);
            toggle->setTarget(self, &VXEffectSelectionController::btnShowHideDescViewPressed);
            for (auto& b : groups->subviews())
                if (auto button = std::dynamic_pointer_cast<VXAbstractButton>(b))
                    button->setTarget(self, &VXEffectSelectionController::btnGroupSelectPressed);
        }
        return root;
    });
}

VXEffectSelectionController::VXEffectSelectionController()
    : VXViewController(kInterfaceName)
{
    registerInterface();
}

VXEffectSelectionController::~VXEffectSelectionController()
{
    if (m_eventMonitor)
        ui::Application::shared()->removeMonitor(m_eventMonitor);
    base::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void VXEffectSelectionController::setEffectsInfo(const base::Value& effectsInfo)
{
    m_effectsInfo = effectsInfo.isArray() ? effectsInfo.asArray() : base::Value::Array {};
    updateAllAdjLayers();
}

void VXEffectSelectionController::setShown(bool shown)
{
    m_shown = shown;
    if (shown)
        m_mouseUpLocked = false;
}

const std::vector<std::shared_ptr<VXAbstractButton>>& VXEffectSelectionController::groupButtons()
{
    if (!m_groupButtonsMade) {
        if (auto container = viewGroupSelectButtons()) {
            m_groupButtonsMade = true;
            for (auto& sub : container->subviews())
                if (sub && typeid(*sub) == typeid(VXAbstractButton))
                    m_groupButtons.push_back(std::static_pointer_cast<VXAbstractButton>(sub));
        }
    }
    return m_groupButtons;
}

// --- View

void VXEffectSelectionController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    m_selectDefaultCell = true;
    updateFavorites();
    updateRecents();
    configCategorySelectButtons();
    configTableView();

    auto self = std::static_pointer_cast<VXEffectSelectionController>(shared_from_this());
    if (auto model = mainModel()) {
        if (auto state = model->appState()) {
            std::weak_ptr<VXEffectSelectionController> weak = self;
            base::NotificationCenter::defaultCenter().addObserver(
                this, kVXTransitStartNotification, state, [weak](const base::Notification& n) {
                    if (auto picker = weak.lock())
                        picker->appTransitStart(n);
                });
        }
    }

    m_searchFieldController = std::make_shared<VXSearchFieldController>(
        std::static_pointer_cast<VXSearchFieldControllerDelegate>(self));
    if (auto container = searchFieldContainer()) {
        auto fieldView = m_searchFieldController->view();
        fieldView->setFrame(container->bounds());
        fieldView->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
        container->addSubview(fieldView);
    }

    prepareEffectDescription();
    setupPopoverBackground();

    std::weak_ptr<VXEffectSelectionController> weak = self;
    m_eventMonitor = ui::Application::shared()->addLocalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::MouseMoved), [weak](const ui::EventPtr& event) {
            // Monitors see the event before the window records where the pointer is now:
            // the rows are hit-tested once the event has been delivered.
            base::RunLoop::main().post([weak] {
                if (auto picker = weak.lock())
                    picker->adjustmentLayerCellSelectionHandler();
            });
            return event;
        });
}

void VXEffectSelectionController::viewDidAppear()
{
    VXViewController::viewDidAppear();
    auto v = view();
    auto window = v->window();
    auto content = window ? window->contentView() : nullptr;
    if (auto images = previewImagesBlock())
        images->setHidden(!content || content->frame().height() < kMinimumHeightForPreviewImages);
    m_mouseUpLocked = false;
    // The search field takes the keyboard only when the picker is shown: while it waits
    // hidden in the side panel, keys belong to the window's shortcuts.
    if (window && m_searchFieldController && !v->isHiddenOrHasHiddenAncestor()) {
        window->makeFirstResponder(nullptr);
        if (auto field = m_searchFieldController->searchField())
            window->makeFirstResponder(field);
    }
}

void VXEffectSelectionController::configCategorySelectButtons()
{
    for (auto& button : groupButtons()) {
        button->setFont(gfx::Font("Roboto", 12));
        button->setTitleColor(kButtonTitleColor);
        button->setMouseOverTitleColor(kButtonSelectedTitleColor);
        button->setTitle(categoryNameForId(static_cast<unsigned>(button->tag())));
        button->setPushed(button->tag() == All);
        button->setTitleColor(button->tag() == All ? kButtonSelectedTitleColor : kButtonTitleColor);
    }
    m_selectedCategory = All;
}

void VXEffectSelectionController::configTableView()
{
    if (!m_tableView)
        return;
    auto self = std::static_pointer_cast<VXEffectSelectionController>(shared_from_this());
    m_tableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    m_tableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    if (m_scrollView) {
        auto clip = m_scrollView->contentView();
        clip->setPostsBoundsChangedNotifications(true);
        std::weak_ptr<VXEffectSelectionController> weak = self;
        base::NotificationCenter::defaultCenter().addObserver(
            this, ui::ViewBoundsDidChangeNotification, clip, [weak](const base::Notification& n) {
                if (auto picker = weak.lock())
                    picker->boundsDidChange(n);
            });
    }
    m_tableView->reloadData();
}

void VXEffectSelectionController::prepareEffectDescription()
{
    base::Value stored = base::UserDefaults::standard().objectForKey(kDescSectionIsOpenKey);
    bool open = stored.isNull() ? true : stored.asBool(true);
    if (auto toggle = showDescriptionBtn()) {
        toggle->setState(open ? ui::ControlState::On : ui::ControlState::Off);
        toggle->setPushed(open);
    }
    showDescription(open, true);
}

void VXEffectSelectionController::setupPopoverBackground()
{
    // No blurred backgrounds here: a plain opaque grey, as the side panel has, so that the
    // rows read clearly whatever lies under the picker.
    if (auto popover = popoverView())
        popover->setBackgroundColor(gfx::Color(0.3, 0.3, 0.3, 1));
}

// --- Actions

void VXEffectSelectionController::btnGroupSelectPressed(ui::Control& sender)
{
    if (sender.tag() >= 0)
        pushCategoryButton(static_cast<unsigned>(sender.tag()));
}

void VXEffectSelectionController::btnClosePressed(ui::Control&)
{
    dismiss();
}

void VXEffectSelectionController::btnShowHideDescViewPressed(ui::Control& sender)
{
    auto* button = dynamic_cast<ui::Button*>(&sender);
    bool on = button ? button->state() == ui::ControlState::On : !m_descriptionOpen;
    if (auto* abstract = dynamic_cast<VXAbstractButton*>(&sender))
        abstract->setPushed(on);
    showDescription(on, true);
}

// --- Categories, lists and search

std::string VXEffectSelectionController::categoryNameForId(unsigned category)
{
    switch (category) {
    case Color: return "Color";
    case Creative: return "Creative";
    case TonalEnhance: return "Tonal Enhance";
    case Detail: return "Detail";
    case Utility: return "Utility";
    case All: return "All";
    case Favorites: return "Favorites";
    case Recent: return "Recent";
    case New: return "New";
    default: break;
    }
    VXLogError("There is no name for category id = ", category);
    return {};
}

void VXEffectSelectionController::pushCategoryButton(unsigned category)
{
    std::string title;
    for (auto& button : groupButtons()) {
        bool on = button->tag() == static_cast<int64_t>(category);
        button->setPushed(on);
        button->setTitleColor(on ? kButtonSelectedTitleColor : kButtonTitleColor);
        if (on)
            title = button->title();
    }
    if (title.empty() && category < kCategoryCount)
        title = categoryNameForId(category);
    updateFavorites();
    if (category == Recent)
        updateRecents();
    else if (category != All && category != Favorites)
        m_adjLayersOfSelectedGroup = adjustmentLayersForGroupName(title);
    m_selectedCategory = category;
    applySearchStringIfExists();
}

std::string VXEffectSelectionController::searchText() const
{
    auto field = m_searchFieldController ? m_searchFieldController->searchField() : nullptr;
    return field ? VXSString::trim(field->stringValue()) : std::string();
}

void VXEffectSelectionController::applySearchStringIfExists()
{
    auto highlighted = m_selectedCell.lock();
    const std::string kept = highlighted ? highlighted->layerIdentifier() : std::string();
    std::string text = searchText();
    bool empty = VXSString::isEmpty(text);
    switch (m_selectedCategory) {
    case All:
        m_filtered = empty ? m_allAdjLayers : filteredArrayUsingSearchString(m_allAdjLayers, text);
        break;
    case Recent:
        updateRecents();
        if (!empty)
            m_recents = filteredArrayUsingSearchString(m_recents, text);
        break;
    case Favorites:
        updateFavorites();
        if (!empty)
            m_favorites = filteredArrayUsingSearchString(m_favorites, text);
        break;
    default:
        m_filtered = empty ? m_adjLayersOfSelectedGroup
                           : filteredArrayUsingSearchString(m_adjLayersOfSelectedGroup, text);
        break;
    }
    m_cellControllers.clear();
    m_selectedCell.reset();
    if (m_tableView)
        m_tableView->reloadData();
    highlightRowAfterListChange(kept);
}

void VXEffectSelectionController::highlightRowAfterListChange(const std::string& kept)
{
    // The highlighted row, and with it the description, stays on the filter it was on while
    // that filter is still listed; otherwise it moves to the first row (the one Return adds),
    // and an empty list describes nothing.
    const auto& list = shownList();
    std::optional<size_t> row;
    for (size_t i = 0; i < list.size() && !row; ++i)
        if (!kept.empty() && stringOf(list[i], "Identifier") == kept)
            row = i;
    for (size_t i = 0; i < list.size() && !row; ++i)
        if (!stringOf(list[i], "Identifier").empty())
            row = i;
    if (!row) {
        m_selectDefaultCell = false;
        for (const auto& image : { beforeInfoEffectImage(), afterInfoEffectImage() })
            if (image)
                image->setImage(gfx::Image());
        updateEffectInfoForLayerInfo(base::Value());
        return;
    }
    if (m_tableView)
        m_tableView->scrollRowToVisible(*row);
    auto cell = effectSelectionCellControllForLayerIdentifier(stringOf(list[*row], "Identifier"));
    m_selectDefaultCell = false;
    if (cell->isSelect())
        selectCellWithLayerIdentifier(cell, cell->layerIdentifier());
    else
        cell->setSelect(true);
}

base::Value::Array VXEffectSelectionController::filteredArrayUsingSearchString(const base::Value::Array& list,
                                                                                const std::string& text)
{
    std::vector<std::u32string> words;
    {
        std::u32string all = folded(text);
        std::u32string word;
        for (char32_t c : all) {
            if (VXSString::isWhitespaceOrNewline(c)) {
                if (!word.empty())
                    words.push_back(word);
                word.clear();
            } else {
                word.push_back(c);
            }
        }
        if (!word.empty())
            words.push_back(word);
    }
    std::u32string phrase;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i)
            phrase.push_back(U' ');
        phrase += words[i];
    }

    struct Texts {
        std::u32string name, description;
    };
    std::vector<Texts> texts;
    texts.reserve(list.size());
    for (const auto& entry : list) {
        texts.push_back({ folded(VXSLocalization::localizedStringForKey(stringOf(entry, "Name"))),
                          folded(VXSLocalization::localizedStringForKey(stringOf(entry, "InfoDescription"))) });
    }

    base::Value::Array result;
    std::vector<bool> taken(list.size(), false);
    for (size_t i = 0; i < list.size(); ++i) {
        if (containsFolded(texts[i].name, phrase) || containsFolded(texts[i].description, phrase)) {
            result.push_back(list[i]);
            taken[i] = true;
        }
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (taken[i])
            continue;
        size_t found = 0;
        for (const auto& w : words)
            if (containsFolded(texts[i].name, w) || containsFolded(texts[i].description, w))
                ++found;
        if (found >= words.size())
            result.push_back(list[i]);
    }
    return result;
}

base::Value::Array VXEffectSelectionController::allAdjLayersOfCatalogue(const base::Value::Array& groups)
{
    base::Value::Array taken;
    std::vector<std::string> names;
    for (const auto& group : groups) {
        if (!group.isDictionary() || group["HiddenForAddFiltersPanel"].asBool(false))
            continue;
        const base::Value& entries = group["AdjustmentLayers"];
        if (!entries.isArray())
            continue;
        for (const auto& entry : entries.asArray()) {
            if (!isUsableEntry(entry))
                continue;
            std::string name = stringOf(entry, "Name");
            if (std::find(names.begin(), names.end(), name) != names.end())
                continue;
            names.push_back(name);
            base::Value::Dictionary copy;
            copy["Name"] = base::Value(name);
            copy["Identifier"] = entry["Identifier"];
            copy["InfoDescription"] = entry["InfoDescription"];
            taken.push_back(base::Value(std::move(copy)));
        }
    }
    return sortAdjLayers(taken);
}

void VXEffectSelectionController::updateAllAdjLayers()
{
    m_allAdjLayers = allAdjLayersOfCatalogue(m_effectsInfo);
    m_filtered = m_allAdjLayers;
}

base::Value::Array VXEffectSelectionController::adjustmentLayersForGroupName(const std::string& name) const
{
    for (const auto& group : m_effectsInfo) {
        if (!group.isDictionary() || stringOf(group, "Name") != name)
            continue;
        base::Value::Array usable;
        const base::Value& entries = group["AdjustmentLayers"];
        if (entries.isArray())
            for (const auto& entry : entries.asArray())
                if (isUsableEntry(entry))
                    usable.push_back(entry);
        return sortAdjLayers(usable);
    }
    return {};
}

base::Value::Array VXEffectSelectionController::sortAdjLayers(const base::Value::Array& list)
{
    base::Value::Array sorted = list;
    std::stable_sort(sorted.begin(), sorted.end(), lessByName);
    return sorted;
}

const base::Value& VXEffectSelectionController::catalogueEntryForIdentifier(const std::string& identifier) const
{
    static const base::Value none;
    for (const auto& group : m_effectsInfo) {
        if (!group.isDictionary() || !group["AdjustmentLayers"].isArray())
            continue;
        for (const auto& entry : group["AdjustmentLayers"].asArray())
            if (entry.isDictionary() && entry["Identifier"].isString() && entry["Identifier"].asString() == identifier)
                return entry;
    }
    return none;
}

std::string VXEffectSelectionController::adjustmentLayerNameForIdentifier(const std::string& identifier) const
{
    return stringOf(catalogueEntryForIdentifier(identifier), "Name");
}

const base::Value::Array& VXEffectSelectionController::shownList() const
{
    if (m_selectedCategory == Recent)
        return m_recents;
    if (m_selectedCategory == Favorites)
        return m_favorites;
    return m_filtered;
}

std::shared_ptr<VXEffectSelectionCellController>
VXEffectSelectionController::effectSelectionCellControllForLayerIdentifier(const std::string& identifier)
{
    auto& cell = m_cellControllers[identifier];
    if (!cell)
        cell = std::make_shared<VXEffectSelectionCellController>();
    cell->setMainModel(mainModel());
    cell->setMainPopoverController(std::static_pointer_cast<VXEffectSelectionController>(shared_from_this()));
    std::string name = adjustmentLayerNameForIdentifier(identifier);
    if (name.empty()) {
        // A favourite or recent no longer in the catalogue shows the name it was stored with.
        for (const auto& item : shownList())
            if (stringOf(item, "Identifier") == identifier)
                name = stringOf(item, "Name");
        if (name.empty())
            name = identifier;
    }
    cell->setItemName(name);
    cell->setLayerIdentifier(identifier);
    bool favourite = std::any_of(m_favorites.begin(), m_favorites.end(),
                                 [&](const base::Value& item) { return stringOf(item, "Identifier") == identifier; });
    cell->setFavotireEnabled(favourite);
    if (m_selectDefaultCell) {
        m_selectDefaultCell = false;
        cell->setSelect(true);
        m_selectedCell = cell;
    }
    return cell;
}

// --- Description pane

void VXEffectSelectionController::updateEffectInfoForLayerInfo(const base::Value& entry)
{
    if (auto text = infoEffectDescription())
        text->setStringValue(VXSLocalization::localizedStringForKey(stringOf(entry, "InfoDescription")));
    if (auto title = infoEffectTitle())
        title->setStringValue(VXSLocalization::localizedStringForKey(stringOf(entry, "Name")));
    std::string imageName = stringOf(entry, "InfoImageName");
    if (!imageName.empty() && base::FileManager::isSafeFileName(imageName)) {
        if (auto before = beforeInfoEffectImage())
            before->setImage(gfx::Image::named(imageName + "_before"));
        if (auto after = afterInfoEffectImage())
            after->setImage(gfx::Image::named(imageName + "_after"));
    }
    if (auto frame = beforeView())
        frame->setHidden(!beforeInfoEffectImage() || beforeInfoEffectImage()->image().isEmpty());
    if (auto frame = afterView())
        frame->setHidden(!afterInfoEffectImage() || afterInfoEffectImage()->image().isEmpty());
}

double VXEffectSelectionController::descriptionWidth() const
{
    auto clip = descriptionClipView();
    return clip ? clip->frame().width() : 0;
}

void VXEffectSelectionController::showDescription(bool show, bool animated)
{
    m_descriptionOpen = show;
    auto clip = descriptionClipView();
    auto root = view();
    if (clip && root) {
        double width = show ? kDescriptionWidth : 0;
        if (show)
            clip->setHidden(false);
        std::weak_ptr<ui::View> weakClip = clip;
        ui::AnimationContext::runAnimationGroup(
            [&](ui::AnimationContext& context) {
                context.setDuration(animated ? kDescriptionAnimationDuration : 0);
                clip->animator().setFrameSize({ width, clip->frame().height() });
                root->animator().setFrameSize({ kListWidth + width, root->frame().height() });
            },
            [weakClip, show] {
                if (auto c = weakClip.lock(); c && !show)
                    c->setHidden(true);
            });
    }
    auto& defaults = base::UserDefaults::standard();
    defaults.setBool(show, kDescSectionIsOpenKey);
    defaults.synchronize();
}

// --- Favourites and recents

void VXEffectSelectionController::updateFavorites()
{
    m_favorites = getFavoriteItems();
}

void VXEffectSelectionController::updateRecents()
{
    m_recents = getRecentItems();
}

std::string VXEffectSelectionController::plistPathForName(const std::string& name)
{
    std::string folder = VXSFileManager::containerDirectory() + "/" + name;
    std::string error;
    if (!base::FileManager::isDirectory(folder) && !base::FileManager::createDirectory(folder, true, &error))
        VXLogError("could not create ", folder, ": ", error);
    return folder + "/" + name + ".plist";
}

base::Value::Array VXEffectSelectionController::readItemsAtPath(const std::string& path)
{
    if (!base::FileManager::fileExists(path))
        return {};
    std::string error;
    auto bytes = base::FileManager::readFile(path, kMaximumItemsFileSize, &error);
    if (!bytes) {
        VXLogWarning("could not read ", path, ": ", error);
        return {};
    }
    auto value = base::PropertyList::fromData(bytes->data(), bytes->size(), &error);
    if (!value || !value->isArray()) {
        VXLogWarning("ignoring damaged list ", path, value ? "" : ": ", error);
        return {};
    }
    base::Value::Array items;
    for (const auto& item : value->asArray()) {
        if (!hasString(item, "Identifier") || item["Identifier"].asString().empty())
            continue;
        base::Value::Dictionary clean;
        clean["Identifier"] = item["Identifier"];
        clean["Name"] = base::Value(stringOf(item, "Name"));
        items.push_back(base::Value(std::move(clean)));
    }
    return items;
}

base::Value::Array VXEffectSelectionController::getFavoriteItems()
{
    return readItemsAtPath(plistPathForName("Favorites"));
}

base::Value::Array VXEffectSelectionController::getRecentItems()
{
    return readItemsAtPath(plistPathForName("Recents"));
}

bool VXEffectSelectionController::setRecentItems(const base::Value::Array& items)
{
    std::string path = plistPathForName("Recents");
    std::string error;
    bool stored = base::PropertyList::writeFile(base::Value(items), path, base::PropertyList::Format::XML, &error);
    if (!stored)
        VXLogError("could not write ", path, ": ", error);
    return stored;
}

bool VXEffectSelectionController::setFavoriteItems(const base::Value::Array& items)
{
    std::string path = plistPathForName("Favorites");
    std::string error;
    if (!base::PropertyList::writeFile(base::Value(items), path, base::PropertyList::Format::XML, &error)) {
        VXLogError("could not write ", path, ": ", error);
        return false;
    }
    m_favorites = items;
    return true;
}

// --- Closing

void VXEffectSelectionController::dismiss()
{
    m_mouseUpLocked = true;
    if (auto window = isViewLoaded() ? view()->window() : nullptr)
        window->display();
    if (m_closeHandler) {
        auto handler = m_closeHandler;
        handler();
    }
}

void VXEffectSelectionController::appTransitStart(const base::Notification&)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    if (state && state->isFromMode(base::Value::Array { base::Value(kVignetteCenterMode) }))
        return;
    dismiss();
}

void VXEffectSelectionController::boundsDidChange(const base::Notification&)
{
    adjustmentLayerCellSelectionHandler();
}

void VXEffectSelectionController::adjustmentLayerCellSelectionHandler()
{
    if (!m_scrollView)
        return;
    auto window = m_scrollView->window();
    if (!window || m_scrollView->isHiddenOrHasHiddenAncestor())
        return;
    auto clip = m_scrollView->contentView();
    ui::Point inWindow = window->convertPointFromScreen(ui::Event::mouseLocation());
    ui::Point inScroll = m_scrollView->convertPointFromView(inWindow, nullptr);
    auto hit = clip->hitTest(inScroll);
    if (!hit)
        return;
    auto blank = ui::Event::mouse(ui::EventType::MouseEntered, inWindow, window);
    if (std::dynamic_pointer_cast<ui::Button>(hit)) {
        if (auto parent = hit->superview())
            parent->mouseEntered(*blank);
        hit->mouseEntered(*blank);
    } else if (std::dynamic_pointer_cast<VXAbstractBackgroundView>(hit)) {
        hit->mouseEntered(*blank);
    }
}

// --- Search field

void VXEffectSelectionController::searchFieldTextDidChange(VXSearchField&)
{
    if (m_selectedCategory != All)
        pushCategoryButton(All);
    applySearchStringIfExists();
}

bool VXEffectSelectionController::searchFieldDoCommandBySelector(VXSearchField&, const std::string& command)
{
    // Escape in the field clears it; the picker stays open (the side panel closes it on
    // its own triggers). Return adds the selected row's filter, or the first row's when the
    // pointer has chosen none, and closes the picker.
    if (command != "insertNewline:")
        return false;
    if (m_mouseUpLocked)
        return true;
    const auto& list = shownList();
    auto shows = [&](const std::string& identifier) {
        return std::any_of(list.begin(), list.end(), [&](const base::Value& item) { return stringOf(item, "Identifier") == identifier; });
    };
    auto cell = m_selectedCell.lock();
    if (!cell || !shows(cell->layerIdentifier())) {
        cell = nullptr;
        for (const auto& item : list) {
            if (std::string identifier = stringOf(item, "Identifier"); !identifier.empty()) {
                cell = effectSelectionCellControllForLayerIdentifier(identifier);
                break;
            }
        }
    }
    if (cell && cell->view() && cell->enabled())
        cell->addAdjustmentLayerAndClosePopover(true);
    return true;
}

// --- Rows

void VXEffectSelectionController::selectCellWithLayerIdentifier(
    const std::shared_ptr<VXEffectSelectionCellController>& cell, const std::string& identifier)
{
    auto previous = m_selectedCell.lock();
    if (previous && previous != cell)
        previous->setSelect(false);
    m_selectedCell = cell;
    updateEffectInfoForLayerInfo(catalogueEntryForIdentifier(identifier));
}

bool VXEffectSelectionController::cellIsMouseUpLocked(const VXEffectSelectionCellController&) const
{
    return m_mouseUpLocked;
}

size_t VXEffectSelectionController::numberOfRowsInTableView(ui::TableView&)
{
    return shownList().size();
}

ui::ViewPtr VXEffectSelectionController::viewForRow(ui::TableView&, size_t row)
{
    const auto& list = shownList();
    if (row >= list.size())
        return nullptr;
    std::string identifier = stringOf(list[row], "Identifier");
    if (identifier.empty())
        return nullptr;
    return effectSelectionCellControllForLayerIdentifier(identifier)->view();
}
