#include "LayoutConstraint.h"

#include "Log.h"
#include "View.h"

#include <cmath>
#include <sstream>

namespace ui {

const char* layoutAttributeName(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::NotAnAttribute:
        return "notAnAttribute";
    case LayoutAttribute::Left:
        return "left";
    case LayoutAttribute::Right:
        return "right";
    case LayoutAttribute::Top:
        return "top";
    case LayoutAttribute::Bottom:
        return "bottom";
    case LayoutAttribute::Leading:
        return "leading";
    case LayoutAttribute::Trailing:
        return "trailing";
    case LayoutAttribute::Width:
        return "width";
    case LayoutAttribute::Height:
        return "height";
    case LayoutAttribute::CenterX:
        return "centerX";
    case LayoutAttribute::CenterY:
        return "centerY";
    }
    return "?";
}

LayoutConstraintPtr LayoutConstraint::constraintWithItem(const ViewPtr& firstItem, LayoutAttribute firstAttribute,
                                                         LayoutRelation relation, const ViewPtr& secondItem,
                                                         LayoutAttribute secondAttribute, double multiplier, double constant)
{
    auto c = std::make_shared<LayoutConstraint>();
    c->m_first = firstItem;
    c->m_second = secondItem;
    c->m_firstAttribute = firstAttribute;
    c->m_secondAttribute = secondItem ? secondAttribute : LayoutAttribute::NotAnAttribute;
    c->m_relation = relation;
    c->m_multiplier = multiplier;
    c->m_constant = constant;
    return c;
}

void LayoutConstraint::setConstant(double constant)
{
    if (constant == m_constant)
        return;
    m_constant = constant;
    didChange();
}

void LayoutConstraint::setPriority(LayoutPriority priority)
{
    priority = std::clamp(priority, 1.0, LayoutPriorityRequired);
    if (priority == m_priority)
        return;
    m_priority = priority;
    didChange();
}

void LayoutConstraint::didChange()
{
    if (auto view = container())
        view->constraintsDidChange();
}

void LayoutConstraint::setActive(bool active)
{
    if (active == isActive())
        return;
    if (!active) {
        if (auto view = container())
            view->removeConstraint(std::static_pointer_cast<LayoutConstraint>(shared_from_this()));
        return;
    }
    auto first = firstItem();
    auto second = secondItem();
    if (!first) {
        VXLogError("cannot activate a constraint without a first item");
        return;
    }
    // The nearest view holding both items.
    ViewPtr holder = first;
    if (second) {
        holder = nullptr;
        for (auto v = first; v; v = v->superview()) {
            if (second->isDescendantOf(v.get())) {
                holder = v;
                break;
            }
        }
        if (!holder) {
            VXLogError("cannot activate ", description(), ": its items have no common ancestor");
            return;
        }
    }
    holder->addConstraint(std::static_pointer_cast<LayoutConstraint>(shared_from_this()));
}

void LayoutConstraint::activateConstraints(const std::vector<LayoutConstraintPtr>& constraints)
{
    for (auto& c : constraints) {
        if (c)
            c->setActive(true);
    }
}

void LayoutConstraint::deactivateConstraints(const std::vector<LayoutConstraintPtr>& constraints)
{
    for (auto& c : constraints) {
        if (c)
            c->setActive(false);
    }
}

namespace {

std::string itemName(const ViewPtr& view)
{
    if (!view)
        return "(gone)";
    if (!view->identifier().empty())
        return view->identifier();
    std::ostringstream out;
    out << "View@" << static_cast<const void*>(view.get());
    return out.str();
}

} // namespace

std::string LayoutConstraint::description() const
{
    std::ostringstream out;
    if (!m_identifier.empty())
        out << "<" << m_identifier << "> ";
    out << itemName(firstItem()) << "." << layoutAttributeName(m_firstAttribute) << " "
        << (m_relation == LayoutRelation::Equal ? "==" : m_relation == LayoutRelation::LessThanOrEqual ? "<=" : ">=");
    bool hasSecond = !m_second.expired() || m_secondAttribute != LayoutAttribute::NotAnAttribute;
    if (hasSecond) {
        out << " ";
        if (m_multiplier != 1)
            out << m_multiplier << " * ";
        out << itemName(secondItem()) << "." << layoutAttributeName(m_secondAttribute);
        if (m_constant != 0)
            out << (m_constant < 0 ? " - " : " + ") << std::abs(m_constant);
    } else {
        out << " " << m_constant;
    }
    if (m_priority < LayoutPriorityRequired)
        out << " @" << m_priority;
    return out.str();
}

} // namespace ui
