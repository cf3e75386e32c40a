#include "LayoutEngine.h"

#include "Log.h"
#include "View.h"

#include <cmath>
#include <set>

namespace ui {

namespace {

// Suggested frames of views that keep their own frame: the strongest wish below required.
constexpr double kFixedFrameStrength = LinearConstraint::kRequired - 1000;

double tidy(double value)
{
    // The tableau's arithmetic leaves dust like 99.99999999997 behind.
    double rounded = std::round(value * 1e6) / 1e6;
    return std::abs(rounded - value) < 1e-7 ? rounded : value;
}

LinearRelation relationFor(LayoutRelation relation)
{
    switch (relation) {
    case LayoutRelation::LessThanOrEqual:
        return LinearRelation::LessOrEqual;
    case LayoutRelation::GreaterThanOrEqual:
        return LinearRelation::GreaterOrEqual;
    case LayoutRelation::Equal:
        break;
    }
    return LinearRelation::Equal;
}

void preorder(View& view, std::vector<View*>& out)
{
    out.push_back(&view);
    for (auto& sub : view.subviews())
        preorder(*sub, out);
}

} // namespace

LayoutEngine::LayoutEngine(View& root)
    : m_root(root)
{
}

LayoutEngine::~LayoutEngine() = default;

double LayoutEngine::strengthForPriority(LayoutPriority priority)
{
    if (priority >= LayoutPriorityRequired)
        return LinearConstraint::kRequired;
    // Each 50 points of priority doubles the weight, so a stronger constraint outweighs
    // a handful of weaker ones pulling the other way.
    return std::pow(2.0, std::max(priority, 0.0) / 50.0);
}

LayoutEngine::ViewVariables& LayoutEngine::variablesFor(View& view)
{
    auto it = m_variables.find(&view);
    if (it != m_variables.end() && it->second.view.lock().get() == &view)
        return it->second;
    if (it != m_variables.end())
        m_variables.erase(it);
    std::string name = view.identifier().empty() ? "view" : view.identifier();
    ViewVariables vars { view.self<View>(), LinearVariable(name + ".x"), LinearVariable(name + ".y"),
                         LinearVariable(name + ".width"), LinearVariable(name + ".height") };
    return m_variables.emplace(&view, std::move(vars)).first->second;
}

LayoutEngine::RectExpression LayoutEngine::rectInRoot(View& view)
{
    if (auto it = m_rects.find(&view); it != m_rects.end())
        return it->second;
    auto& v = variablesFor(view);
    RectExpression r;
    r.width = LinearExpression(v.width);
    r.height = LinearExpression(v.height);
    auto parent = view.superview();
    if (&view == &m_root || !parent) {
        r.minX = LinearExpression(0.0);
        r.minY = LinearExpression(0.0);
    } else {
        RectExpression p = rectInRoot(*parent);
        Rect pb = parent->bounds();
        // x - bounds.x across; up the page from the parent's bottom edge, whichever way its
        // own y runs.
        r.minX = p.minX;
        r.minX.add(LinearExpression(v.x)).add(LinearExpression(-pb.x()));
        r.minY = p.minY;
        if (parent->isFlipped()) {
            r.minY.add(p.height).add(LinearExpression(v.y), -1).add(LinearExpression(pb.y())).add(LinearExpression(v.height), -1);
        } else {
            r.minY.add(LinearExpression(v.y)).add(LinearExpression(-pb.y()));
        }
    }
    m_rects[&view] = r;
    return r;
}

LinearExpression LayoutEngine::attribute(View& view, LayoutAttribute a)
{
    RectExpression r = rectInRoot(view);
    LinearExpression e;
    switch (a) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Leading:
        return r.minX;
    case LayoutAttribute::Right:
    case LayoutAttribute::Trailing:
        return e.add(r.minX).add(r.width);
    case LayoutAttribute::Bottom:
        return r.minY;
    case LayoutAttribute::Top:
        return e.add(r.minY).add(r.height);
    case LayoutAttribute::Width:
        return r.width;
    case LayoutAttribute::Height:
        return r.height;
    case LayoutAttribute::CenterX:
        return e.add(r.minX).add(r.width, 0.5);
    case LayoutAttribute::CenterY:
        return e.add(r.minY).add(r.height, 0.5);
    case LayoutAttribute::NotAnAttribute:
        break;
    }
    return e;
}

std::vector<LayoutEngine::Wanted> LayoutEngine::collect(std::vector<View*>& participants)
{
    std::vector<View*> all;
    preorder(m_root, all);
    std::vector<LayoutConstraintPtr> constraints;
    std::set<const View*> involved;
    auto involve = [&](View* v) {
        for (; v && involved.insert(v).second && v != &m_root; v = v->superview().get()) {
        }
    };
    for (View* view : all) {
        for (auto& c : view->constraints()) {
            auto first = c->firstItem();
            auto second = c->secondItem();
            if (!first || !first->isDescendantOf(&m_root) || (second && !second->isDescendantOf(&m_root)))
                continue;
            constraints.push_back(c);
            involve(first.get());
            involve(second.get());
        }
    }
    participants.clear();
    for (View* view : all) {
        if (involved.count(view))
            participants.push_back(view);
    }

    std::vector<Wanted> wanted;
    for (auto& c : constraints) {
        auto first = c->firstItem();
        auto second = c->secondItem();
        LinearExpression e = attribute(*first, c->firstAttribute());
        if (second)
            e.add(attribute(*second, c->secondAttribute()), -c->multiplier());
        e.add(LinearExpression(-c->constant()));
        wanted.push_back({ { c.get(), 0 }, c, e, relationFor(c->relation()), strengthForPriority(c->priority()),
                           c->description() });
    }
    for (View* view : participants) {
        if (view == &m_root || view->translatesAutoresizingMaskIntoConstraints())
            continue;
        Size intrinsic = view->intrinsicContentSize();
        auto& v = variablesFor(*view);
        auto add = [&](int slot, const LinearVariable& var, double size, LinearRelation relation, LayoutPriority p) {
            LinearExpression e(var);
            e.add(LinearExpression(-size));
            wanted.push_back({ { view, slot }, view->self<View>(), e, relation, strengthForPriority(p),
                               "intrinsic size of " + view->identifier() });
        };
        for (auto o : { LayoutOrientation::Horizontal, LayoutOrientation::Vertical }) {
            bool horizontal = o == LayoutOrientation::Horizontal;
            double size = horizontal ? intrinsic.width : intrinsic.height;
            if (size < 0)
                continue;
            const LinearVariable& var = horizontal ? v.width : v.height;
            int base = horizontal ? 10 : 12;
            add(base, var, size, LinearRelation::LessOrEqual, view->contentHuggingPriorityForOrientation(o));
            add(base + 1, var, size, LinearRelation::GreaterOrEqual,
                view->contentCompressionResistancePriorityForOrientation(o));
        }
    }
    return wanted;
}

void LayoutEngine::install(const std::vector<Wanted>& wanted)
{
    std::map<std::pair<const void*, int>, const Wanted*> byKey;
    for (auto& w : wanted)
        byKey[w.key] = &w;

    // Take out what changed or went away first, so a changed constraint never meets its
    // old self.
    std::map<std::pair<const void*, int>, Installed> next;
    for (auto& [key, installed] : m_installed) {
        auto it = byKey.find(key);
        bool same = it != byKey.end() && !installed.owner.expired() && installed.owner.lock() == it->second->owner.lock()
            && installed.expression == it->second->expression && installed.relation == it->second->relation
            && installed.strength == it->second->strength;
        if (same) {
            next.emplace(key, std::move(installed));
            continue;
        }
        if (installed.constraint)
            m_solver.removeConstraint(*installed.constraint);
    }
    for (auto& w : wanted) {
        if (next.count(w.key))
            continue;
        LinearConstraint lc(w.expression, w.relation, w.strength);
        Installed entry { w.owner, w.expression, w.relation, w.strength, std::nullopt };
        auto result = m_solver.addConstraint(lc);
        if (result == SimplexSolver::Result::Ok)
            entry.constraint = lc;
        else
            VXLogError("unable to satisfy all constraints at once; breaking ", w.description,
                       " and going on without it");
        next.emplace(w.key, std::move(entry));
    }
    m_installed = std::move(next);
}

bool LayoutEngine::isInTree(const View& view) const
{
    if (&view == &m_root)
        return true;
    for (ViewPtr v = view.superview(); v; v = v->superview()) {
        if (v.get() == &m_root)
            return true;
    }
    return false;
}

namespace {
int& layoutPassDepth()
{
    static int depth = 0;
    return depth;
}
} // namespace

bool LayoutEngine::isInLayoutPass()
{
    return layoutPassDepth() > 0;
}

bool LayoutEngine::solve()
{
    ++layoutPassDepth();
    struct PassEnd {
        ~PassEnd() { --layoutPassDepth(); }
    } passEnd;
    bool changed = false;
    for (int pass = 0; pass < 4; ++pass) {
        m_rects.clear();
        std::vector<View*> participants;
        auto wanted = collect(participants);
        // Setting a frame may make a view change its subviews; the views of this pass stay
        // alive until it ends, and one that left the tree is passed over.
        std::vector<std::shared_ptr<View>> held;
        held.reserve(participants.size());
        for (View* view : participants)
            if (auto strong = std::static_pointer_cast<View>(view->weak_from_this().lock()))
                held.push_back(std::move(strong));

        // Views that keep their frame tell it through edit variables.
        std::set<const View*> fixed;
        for (View* view : participants) {
            if (view == &m_root || view->translatesAutoresizingMaskIntoConstraints())
                fixed.insert(view);
        }
        for (auto it = m_variables.begin(); it != m_variables.end();) {
            bool alive = std::find(participants.begin(), participants.end(), it->first) != participants.end()
                && it->second.view.lock().get() == it->first;
            if (!alive || !fixed.count(it->first)) {
                for (auto* var : { &it->second.x, &it->second.y, &it->second.width, &it->second.height }) {
                    if (m_solver.hasEditVariable(*var))
                        m_solver.removeEditVariable(*var);
                }
            }
            if (!alive)
                it = m_variables.erase(it);
            else
                ++it;
        }
        install(wanted);
        for (const View* view : fixed) {
            auto& v = m_variables.at(view);
            Rect f = view == &m_root ? Rect(view->frame().origin, view->bounds().size) : view->frame();
            const std::pair<LinearVariable*, double> values[] = {
                { &v.x, f.x() }, { &v.y, f.y() }, { &v.width, f.width() }, { &v.height, f.height() }
            };
            for (auto& [var, value] : values) {
                if (!m_solver.hasEditVariable(*var))
                    m_solver.addEditVariable(*var, kFixedFrameStrength);
                m_solver.suggestValue(*var, value);
            }
        }
        m_solver.updateVariables();

        bool moved = false;
        for (View* view : participants) {
            if (fixed.count(view) || !isInTree(*view))
                continue;
            auto& v = m_variables.at(view);
            Rect frame(tidy(v.x.value()), tidy(v.y.value()), tidy(v.width.value()), tidy(v.height.value()));
            if (!frame.isEqual(view->frame(), 1e-9)) {
                view->setFrame(frame);
                changed = moved = true;
            }
        }
        if (!moved)
            break;
        // Frames set here may have moved views that keep theirs (autoresizing): again.
        bool fixedMoved = false;
        for (const View* view : fixed) {
            auto& v = m_variables.at(view);
            Rect f = view == &m_root ? Rect(view->frame().origin, view->bounds().size) : view->frame();
            if (!f.isEqual(Rect(v.x.value(), v.y.value(), v.width.value(), v.height.value()), 1e-9))
                fixedMoved = true;
        }
        if (!fixedMoved)
            break;
    }
    return changed;
}

} // namespace ui
