#pragma once

#include "LayoutConstraint.h"
#include "SimplexSolver.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class View;

// Solves the constraints of one view tree and applies the result to the views' frames.
// Each view taking part has four unknowns, its frame in its superview; every constraint
// becomes a linear constraint on the views' rectangles in the root's y-up space. Views
// that translate their autoresizing mask keep the frame they have. Between passes the
// solver keeps its tableau: a pass adds and removes only what changed.
class LayoutEngine {
public:
    explicit LayoutEngine(View& root);
    ~LayoutEngine();

    // Solves and sets frames; returns whether any frame changed.
    bool solve();
    // Whether a pass is setting frames now (main thread): a view must not replace its
    // subviews then, only after the pass.
    static bool isInLayoutPass();

    // The priority of a constraint as a solver strength.
    static double strengthForPriority(LayoutPriority priority);

private:
    struct ViewVariables {
        std::weak_ptr<View> view;
        LinearVariable x, y, width, height;
    };
    struct RectExpression {
        LinearExpression minX, minY, width, height;
    };
    struct Wanted {
        std::pair<const void*, int> key;
        std::weak_ptr<void> owner;
        LinearExpression expression;
        LinearRelation relation;
        double strength;
        std::string description;
    };
    struct Installed {
        std::weak_ptr<void> owner;
        LinearExpression expression;
        LinearRelation relation;
        double strength;
        std::optional<LinearConstraint> constraint; // empty when broken
    };

    ViewVariables& variablesFor(View& view);
    RectExpression rectInRoot(View& view);
    LinearExpression attribute(View& view, LayoutAttribute attribute);
    std::vector<Wanted> collect(std::vector<View*>& participants);
    void install(const std::vector<Wanted>& wanted);
    // Whether the view is (still) the root or inside it.
    bool isInTree(const View& view) const;

    View& m_root;
    SimplexSolver m_solver;
    std::map<const View*, ViewVariables> m_variables;
    std::map<const View*, RectExpression> m_rects; // for one pass
    std::map<std::pair<const void*, int>, Installed> m_installed;
};

} // namespace ui
