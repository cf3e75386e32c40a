#include "VXSearchFieldController.h"

#include "InterfaceBuilder.h"
#include "VXButton.h"
#include "VXSearchField.h"
#include "ViewAnimator.h"

const std::string VXSearchFieldController::kInterfaceName = "VXSearchFieldController";

namespace {

constexpr double kFieldHeight = 22;
constexpr double kClearButtonSide = 22;
constexpr double kFadeDuration = 0.2;

} // namespace

VXSearchFieldController::VXSearchFieldController(const std::shared_ptr<VXSearchFieldControllerDelegate>& delegate)
    : ui::ViewController(kInterfaceName)
    , m_delegate(delegate)
{
    if (!ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        registerInterface();
}

void VXSearchFieldController::registerInterface()
{
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 240, kFieldHeight));
        auto field = std::make_shared<VXSearchField>(ui::Rect(0, 0, 240 - kClearButtonSide, kFieldHeight));
        field->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        auto clear = std::make_shared<VXButton>(ui::Rect(240 - kClearButtonSide, 0, kClearButtonSide, kFieldHeight), "\u2715");
        clear->setAutoresizingMask(ui::AutoresizingMask::MinXMargin);
        root->addSubview(field);
        root->addSubview(clear);
        field->awakeFromNib();
        if (auto controller = std::dynamic_pointer_cast<VXSearchFieldController>(owner.shared_from_this())) {
            controller->setSearchField(field);
            controller->setClearSearchFieldButton(clear);
            field->setTarget(controller, &VXSearchFieldController::searchFieldTextDidChange);
            field->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(controller));
            clear->setTarget(controller, &VXSearchFieldController::clearSearchFieldButtonClicked);
        }
        return root;
    });
}

void VXSearchFieldController::viewWillAppear()
{
    ui::ViewController::viewWillAppear();
    validateClearSearchFieldButtonAnimated(false);
}

void VXSearchFieldController::validateClearSearchFieldButtonAnimated(bool animated)
{
    auto field = searchField();
    auto button = clearSearchFieldButton();
    if (!button)
        return;
    bool hide = !field || field->stringValue().empty();
    if (!animated || hide == button->isHidden()) {
        button->setHidden(hide);
        button->setAlphaValue(1);
        return;
    }
    // Fade: shown at once and faded in, or faded out and hidden at the end.
    std::weak_ptr<VXButton> weak = button;
    std::weak_ptr<VXSearchField> weakField = field;
    if (!hide) {
        button->setAlphaValue(0);
        button->setHidden(false);
    }
    ui::AnimationContext::runAnimationGroup(
        [&](ui::AnimationContext& context) {
            context.setDuration(kFadeDuration);
            button->animator().setAlphaValue(hide ? 0 : 1);
        },
        [weak, weakField] {
            // The text may have changed again while the fade ran: end as it is now.
            auto b = weak.lock();
            if (!b)
                return;
            auto f = weakField.lock();
            b->setHidden(!f || f->stringValue().empty());
            b->setAlphaValue(1);
        });
}

void VXSearchFieldController::searchFieldTextDidChange(ui::Control& field)
{
    auto keep = self<VXSearchFieldController>();
    if (auto d = delegate()) {
        if (auto search = dynamic_cast<VXSearchField*>(&field))
            d->searchFieldTextDidChange(*search);
    }
    validateClearSearchFieldButtonAnimated(true);
}

void VXSearchFieldController::clearSearchFieldButtonClicked(ui::Control&)
{
    auto field = searchField();
    if (!field)
        return;
    field->setStringValue("");
    searchFieldTextDidChange(*field);
}

bool VXSearchFieldController::controlTextViewDoCommandBySelector(ui::TextField& control, ui::FieldEditor&,
                                                                 const std::string& command)
{
    auto d = delegate();
    auto search = dynamic_cast<VXSearchField*>(&control);
    if (!d || !search || !d->respondsToSearchFieldDoCommandBySelector())
        return false;
    return d->searchFieldDoCommandBySelector(*search, command);
}
