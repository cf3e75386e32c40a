#pragma once

#include "Object.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class View;
class ConstraintAnimator;
class LayoutConstraint;
using ViewPtr = std::shared_ptr<View>;
using LayoutConstraintPtr = std::shared_ptr<LayoutConstraint>;

// Edges and measures of a view's frame. Top is the visual top (the larger y in y-up views,
// the smaller in flipped ones); leading and trailing are left and right.
enum class LayoutAttribute { NotAnAttribute, Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY };
enum class LayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };
enum class LayoutOrientation { Horizontal = 0, Vertical = 1 };

// How strongly a constraint holds: required (1000) must hold; weaker ones give way to
// stronger ones.
using LayoutPriority = double;
constexpr LayoutPriority LayoutPriorityRequired = 1000;
constexpr LayoutPriority LayoutPriorityDefaultHigh = 750;
constexpr LayoutPriority LayoutPriorityDragThatCanResizeWindow = 510;
constexpr LayoutPriority LayoutPriorityWindowSizeStayPut = 500;
constexpr LayoutPriority LayoutPriorityDefaultLow = 250;
constexpr LayoutPriority LayoutPriorityFittingSizeCompression = 50;

// firstItem.firstAttribute (relation) multiplier × secondItem.secondAttribute + constant,
// or firstItem.firstAttribute (relation) constant without a second item. An active
// constraint is held by a view (the nearest common ancestor of its items when activated,
// or the view it was added to) and refers weakly to its items.
class LayoutConstraint : public base::Object {
public:
    static LayoutConstraintPtr constraintWithItem(const ViewPtr& firstItem, LayoutAttribute firstAttribute,
                                                  LayoutRelation relation, const ViewPtr& secondItem,
                                                  LayoutAttribute secondAttribute, double multiplier, double constant);

    // Constraints from a visual format string such as "|-0-[view]-0-|",
    // "V:|-8-[a(==40)]-(>=4)-[b]-|" or "H:[a(>=50@750)][b(==a)]". views names the views;
    // metrics names numbers used in place of constants. options is kept for the callers'
    // sake; no alignment option is supported. A malformed string gives no constraints, a
    // message in *error (and the log) saying what is wrong and where.
    static std::vector<LayoutConstraintPtr> constraintsWithVisualFormat(const std::string& format, unsigned options,
                                                                        const std::map<std::string, double>& metrics,
                                                                        const std::map<std::string, ViewPtr>& views,
                                                                        std::string* error = nullptr);

    static void activateConstraints(const std::vector<LayoutConstraintPtr>& constraints);
    static void deactivateConstraints(const std::vector<LayoutConstraintPtr>& constraints);

    ViewPtr firstItem() const { return m_first.lock(); }
    ViewPtr secondItem() const { return m_second.lock(); }
    LayoutAttribute firstAttribute() const { return m_firstAttribute; }
    LayoutAttribute secondAttribute() const { return m_secondAttribute; }
    LayoutRelation relation() const { return m_relation; }
    double multiplier() const { return m_multiplier; }

    double constant() const { return m_constant; }
    void setConstant(double constant);
    LayoutPriority priority() const { return m_priority; }
    void setPriority(LayoutPriority priority);

    bool isActive() const { return !m_container.expired(); }
    void setActive(bool active);
    // The view holding the constraint while it is active.
    ViewPtr container() const { return m_container.lock(); }

    // Changes the constant over the current animation context's duration (ViewAnimator.h).
    ConstraintAnimator animator();

    const std::string& identifier() const { return m_identifier; }
    void setIdentifier(const std::string& identifier) { m_identifier = identifier; }
    // A readable form for logs: "<id> a.width == 2 * b.width + 10 @750".
    std::string description() const;

private:
    friend class View;
    void didChange();

    std::weak_ptr<View> m_first;
    std::weak_ptr<View> m_second;
    LayoutAttribute m_firstAttribute = LayoutAttribute::NotAnAttribute;
    LayoutAttribute m_secondAttribute = LayoutAttribute::NotAnAttribute;
    LayoutRelation m_relation = LayoutRelation::Equal;
    double m_multiplier = 1;
    double m_constant = 0;
    LayoutPriority m_priority = LayoutPriorityRequired;
    std::string m_identifier;
    std::weak_ptr<View> m_container;
};

const char* layoutAttributeName(LayoutAttribute attribute);

} // namespace ui
