#include "SimplexSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

// --- Variables, expressions, constraints

LinearVariable::LinearVariable(std::string name)
    : m_data(std::make_shared<Data>())
{
    m_data->name = std::move(name);
}

LinearExpression& LinearExpression::add(const LinearExpression& other, double factor)
{
    constant += other.constant * factor;
    for (auto& [v, c] : other.terms)
        terms.emplace_back(v, c * factor);
    return *this;
}

bool LinearExpression::operator==(const LinearExpression& o) const
{
    return constant == o.constant && terms == o.terms;
}

LinearConstraint::LinearConstraint(LinearExpression expression, LinearRelation relation, double strength)
    : m_data(std::make_shared<Data>())
{
    // Merge repeated variables so that the tableau sees each once.
    std::map<LinearVariable, double> merged;
    for (auto& [v, c] : expression.terms)
        merged[v] += c;
    LinearExpression reduced(expression.constant);
    for (auto& [v, c] : merged) {
        if (c != 0)
            reduced.terms.emplace_back(v, c);
    }
    m_data->expression = std::move(reduced);
    m_data->relation = relation;
    m_data->strength = std::clamp(strength, 0.0, kRequired);
}

// --- The tableau

namespace {

bool nearZero(double value)
{
    return std::abs(value) < 1e-8;
}

struct Symbol {
    enum class Type { Invalid, External, Slack, Error, Dummy };
    uint64_t id = 0;
    Type type = Type::Invalid;
    bool operator<(const Symbol& o) const { return id < o.id; }
    bool operator==(const Symbol& o) const { return id == o.id; }
    bool valid() const { return type != Type::Invalid; }
};

// basic symbol = constant + Σ coefficient · symbol
struct Row {
    std::map<Symbol, double> cells;
    double constant = 0;

    double add(double value) { return constant += value; }
    void insert(const Symbol& s, double coefficient)
    {
        double& c = cells[s];
        c += coefficient;
        if (nearZero(c))
            cells.erase(s);
    }
    void insert(const Row& other, double coefficient)
    {
        constant += other.constant * coefficient;
        for (auto& [s, c] : other.cells)
            insert(s, c * coefficient);
    }
    void remove(const Symbol& s) { cells.erase(s); }
    void reverseSign()
    {
        constant = -constant;
        for (auto& [s, c] : cells)
            c = -c;
    }
    void solveFor(const Symbol& s)
    {
        double k = -1.0 / cells[s];
        cells.erase(s);
        constant *= k;
        for (auto& [sym, c] : cells)
            c *= k;
    }
    void solveFor(const Symbol& lhs, const Symbol& rhs)
    {
        insert(lhs, -1.0);
        solveFor(rhs);
    }
    double coefficientFor(const Symbol& s) const
    {
        auto it = cells.find(s);
        return it == cells.end() ? 0.0 : it->second;
    }
    void substitute(const Symbol& s, const Row& row)
    {
        auto it = cells.find(s);
        if (it == cells.end())
            return;
        double c = it->second;
        cells.erase(it);
        insert(row, c);
    }
};

struct Tag {
    Symbol marker;
    Symbol other;
};

struct EditInfo {
    LinearConstraint constraint;
    double constant = 0;
};

// Thrown inside the solver only; the public calls turn it into a result.
struct Unsatisfiable {};
struct InternalFailure {};

} // namespace

struct SimplexSolver::Impl {
    std::map<LinearConstraint, Tag> constraints;
    std::vector<LinearConstraint> order; // in the order added, for rebuilding
    std::map<Symbol, Row> rows;
    std::map<LinearVariable, Symbol> vars;
    std::map<LinearVariable, EditInfo> edits;
    std::vector<Symbol> infeasible;
    Row objective;
    std::unique_ptr<Row> artificial;
    uint64_t nextId = 1;

    Symbol make(Symbol::Type type) { return { nextId++, type }; }

    Symbol symbolFor(const LinearVariable& v)
    {
        auto it = vars.find(v);
        if (it != vars.end())
            return it->second;
        Symbol s = make(Symbol::Type::External);
        vars.emplace(v, s);
        return s;
    }

    Row createRow(const LinearConstraint& c, Tag& tag)
    {
        const auto& e = c.expression();
        Row row;
        row.constant = e.constant;
        for (auto& [v, coefficient] : e.terms) {
            if (nearZero(coefficient))
                continue;
            Symbol s = symbolFor(v);
            auto it = rows.find(s);
            if (it != rows.end())
                row.insert(it->second, coefficient);
            else
                row.insert(s, coefficient);
        }
        switch (c.relation()) {
        case LinearRelation::LessOrEqual:
        case LinearRelation::GreaterOrEqual: {
            double k = c.relation() == LinearRelation::LessOrEqual ? 1.0 : -1.0;
            Symbol slack = make(Symbol::Type::Slack);
            tag.marker = slack;
            row.insert(slack, k);
            if (!c.isRequired()) {
                Symbol error = make(Symbol::Type::Error);
                tag.other = error;
                row.insert(error, -k);
                objective.insert(error, c.strength());
            }
            break;
        }
        case LinearRelation::Equal:
            if (!c.isRequired()) {
                Symbol plus = make(Symbol::Type::Error), minus = make(Symbol::Type::Error);
                tag.marker = plus;
                tag.other = minus;
                row.insert(plus, -1.0);
                row.insert(minus, 1.0);
                objective.insert(plus, c.strength());
                objective.insert(minus, c.strength());
            } else {
                Symbol dummy = make(Symbol::Type::Dummy);
                tag.marker = dummy;
                row.insert(dummy, 1.0);
            }
            break;
        }
        if (row.constant < 0)
            row.reverseSign();
        return row;
    }

    static Symbol chooseSubject(const Row& row, const Tag& tag)
    {
        for (auto& [s, c] : row.cells) {
            if (s.type == Symbol::Type::External)
                return s;
        }
        auto pivotable = [](const Symbol& s) { return s.type == Symbol::Type::Slack || s.type == Symbol::Type::Error; };
        if (pivotable(tag.marker) && row.coefficientFor(tag.marker) < 0)
            return tag.marker;
        if (pivotable(tag.other) && row.coefficientFor(tag.other) < 0)
            return tag.other;
        return {};
    }

    static bool allDummies(const Row& row)
    {
        return std::all_of(row.cells.begin(), row.cells.end(),
                           [](auto& cell) { return cell.first.type == Symbol::Type::Dummy; });
    }

    void substitute(const Symbol& s, const Row& row)
    {
        for (auto& [basic, r] : rows) {
            r.substitute(s, row);
            if (basic.type != Symbol::Type::External && r.constant < 0)
                infeasible.push_back(basic);
        }
        objective.substitute(s, row);
        if (artificial)
            artificial->substitute(s, row);
    }

    static Symbol enteringSymbol(const Row& objective)
    {
        for (auto& [s, c] : objective.cells) {
            if (s.type != Symbol::Type::Dummy && c < 0)
                return s;
        }
        return {};
    }

    std::map<Symbol, Row>::iterator leavingRow(const Symbol& entering)
    {
        double ratio = std::numeric_limits<double>::max();
        auto found = rows.end();
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            if (it->first.type == Symbol::Type::External)
                continue;
            double c = it->second.coefficientFor(entering);
            if (c < 0) {
                double r = -it->second.constant / c;
                if (r < ratio) {
                    ratio = r;
                    found = it;
                }
            }
        }
        return found;
    }

    void optimize(const Row& target)
    {
        for (;;) {
            Symbol entering = enteringSymbol(target);
            if (!entering.valid())
                return;
            auto it = leavingRow(entering);
            if (it == rows.end())
                throw InternalFailure {};
            Symbol leaving = it->first;
            Row row = std::move(it->second);
            rows.erase(it);
            row.solveFor(leaving, entering);
            substitute(entering, row);
            rows[entering] = std::move(row);
        }
    }

    static Symbol anyPivotableSymbol(const Row& row)
    {
        for (auto& [s, c] : row.cells) {
            if (s.type == Symbol::Type::Slack || s.type == Symbol::Type::Error)
                return s;
        }
        return {};
    }

    bool addWithArtificialVariable(const Row& row)
    {
        Symbol art = make(Symbol::Type::Slack);
        rows[art] = row;
        artificial = std::make_unique<Row>(row);
        optimize(*artificial);
        bool success = nearZero(artificial->constant);
        artificial.reset();
        auto it = rows.find(art);
        if (it != rows.end()) {
            Row r = std::move(it->second);
            rows.erase(it);
            if (r.cells.empty())
                return success;
            Symbol entering = anyPivotableSymbol(r);
            if (!entering.valid())
                return false;
            r.solveFor(art, entering);
            substitute(entering, r);
            rows[entering] = std::move(r);
        }
        for (auto& [s, r] : rows)
            r.remove(art);
        objective.remove(art);
        return success;
    }

    void add(const LinearConstraint& c)
    {
        Tag tag;
        Row row = createRow(c, tag);
        Symbol subject = chooseSubject(row, tag);
        if (!subject.valid() && allDummies(row)) {
            if (!nearZero(row.constant))
                throw Unsatisfiable {};
            subject = tag.marker;
        }
        if (!subject.valid()) {
            if (!addWithArtificialVariable(row))
                throw Unsatisfiable {};
        } else {
            row.solveFor(subject);
            substitute(subject, row);
            rows[subject] = std::move(row);
        }
        constraints[c] = tag;
        optimize(objective);
    }

    void removeMarkerEffects(const Symbol& marker, double strength)
    {
        auto it = rows.find(marker);
        if (it != rows.end())
            objective.insert(it->second, -strength);
        else
            objective.insert(marker, -strength);
    }

    std::map<Symbol, Row>::iterator markerLeavingRow(const Symbol& marker)
    {
        double r1 = std::numeric_limits<double>::max(), r2 = r1;
        auto first = rows.end(), second = rows.end(), third = rows.end();
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            double c = it->second.coefficientFor(marker);
            if (c == 0)
                continue;
            if (it->first.type == Symbol::Type::External) {
                third = it;
            } else if (c < 0) {
                double r = -it->second.constant / c;
                if (r < r1) {
                    r1 = r;
                    first = it;
                }
            } else {
                double r = it->second.constant / c;
                if (r < r2) {
                    r2 = r;
                    second = it;
                }
            }
        }
        if (first != rows.end())
            return first;
        if (second != rows.end())
            return second;
        return third;
    }

    void remove(const LinearConstraint& c)
    {
        auto found = constraints.find(c);
        Tag tag = found->second;
        constraints.erase(found);
        if (tag.marker.type == Symbol::Type::Error)
            removeMarkerEffects(tag.marker, c.strength());
        if (tag.other.type == Symbol::Type::Error)
            removeMarkerEffects(tag.other, c.strength());
        auto it = rows.find(tag.marker);
        if (it != rows.end()) {
            rows.erase(it);
        } else {
            auto leaving = markerLeavingRow(tag.marker);
            if (leaving == rows.end())
                throw InternalFailure {};
            Symbol s = leaving->first;
            Row row = std::move(leaving->second);
            rows.erase(leaving);
            row.solveFor(s, tag.marker);
            substitute(tag.marker, row);
        }
        optimize(objective);
    }

    Symbol dualEnteringSymbol(const Row& row) const
    {
        Symbol entering;
        double ratio = std::numeric_limits<double>::max();
        for (auto& [s, c] : row.cells) {
            if (c > 0 && s.type != Symbol::Type::Dummy) {
                double r = objective.coefficientFor(s) / c;
                if (r < ratio) {
                    ratio = r;
                    entering = s;
                }
            }
        }
        return entering;
    }

    void dualOptimize()
    {
        while (!infeasible.empty()) {
            Symbol leaving = infeasible.back();
            infeasible.pop_back();
            auto it = rows.find(leaving);
            if (it == rows.end() || nearZero(it->second.constant) || it->second.constant >= 0)
                continue;
            Symbol entering = dualEnteringSymbol(it->second);
            if (!entering.valid())
                throw InternalFailure {};
            Row row = std::move(it->second);
            rows.erase(it);
            row.solveFor(leaving, entering);
            substitute(entering, row);
            rows[entering] = std::move(row);
        }
    }

    void suggest(const LinearVariable& v, double value)
    {
        auto& info = edits.at(v);
        const Tag& tag = constraints.at(info.constraint);
        double delta = value - info.constant;
        info.constant = value;
        if (auto it = rows.find(tag.marker); it != rows.end()) {
            if (it->second.add(-delta) < 0)
                infeasible.push_back(tag.marker);
        } else if (auto other = rows.find(tag.other); other != rows.end()) {
            if (other->second.add(delta) < 0)
                infeasible.push_back(tag.other);
        } else {
            for (auto& [s, row] : rows) {
                double c = row.coefficientFor(tag.marker);
                if (c != 0 && row.add(delta * c) < 0 && s.type != Symbol::Type::External)
                    infeasible.push_back(s);
            }
        }
        dualOptimize();
    }

    void clearTableau()
    {
        constraints.clear();
        rows.clear();
        vars.clear();
        infeasible.clear();
        objective = Row {};
        artificial.reset();
    }

    // Builds the tableau again from the constraints that were accepted, in their order,
    // and reapplies the suggested values (after a refusal left it in doubt).
    void rebuild()
    {
        auto accepted = order;
        auto editValues = edits;
        clearTableau();
        for (auto& c : accepted)
            add(c);
        for (auto& [v, info] : editValues) {
            if (info.constant != 0) {
                edits.at(v).constant = 0;
                suggest(v, info.constant);
            }
        }
    }
};

SimplexSolver::SimplexSolver()
    : m(std::make_unique<Impl>())
{
}

SimplexSolver::~SimplexSolver() = default;

SimplexSolver::Result SimplexSolver::addConstraint(const LinearConstraint& constraint)
{
    if (m->constraints.count(constraint))
        return Result::Duplicate;
    try {
        m->add(constraint);
        m->order.push_back(constraint);
        return Result::Ok;
    } catch (const Unsatisfiable&) {
        try {
            m->rebuild();
        } catch (...) {
            return Result::Failed;
        }
        return Result::Unsatisfiable;
    } catch (const InternalFailure&) {
        return Result::Failed;
    }
}

SimplexSolver::Result SimplexSolver::removeConstraint(const LinearConstraint& constraint)
{
    if (!m->constraints.count(constraint))
        return Result::Unknown;
    try {
        m->remove(constraint);
        m->order.erase(std::remove(m->order.begin(), m->order.end(), constraint), m->order.end());
        return Result::Ok;
    } catch (const InternalFailure&) {
        return Result::Failed;
    }
}

bool SimplexSolver::hasConstraint(const LinearConstraint& constraint) const
{
    return m->constraints.count(constraint) != 0;
}

SimplexSolver::Result SimplexSolver::addEditVariable(const LinearVariable& variable, double strength)
{
    if (m->edits.count(variable))
        return Result::Duplicate;
    LinearConstraint c(LinearExpression(variable), LinearRelation::Equal, std::min(strength, LinearConstraint::kRequired - 1));
    auto result = addConstraint(c);
    if (result != Result::Ok)
        return result;
    m->edits.emplace(variable, EditInfo { c, 0 });
    return Result::Ok;
}

SimplexSolver::Result SimplexSolver::removeEditVariable(const LinearVariable& variable)
{
    auto it = m->edits.find(variable);
    if (it == m->edits.end())
        return Result::Unknown;
    LinearConstraint c = it->second.constraint;
    m->edits.erase(it);
    return removeConstraint(c);
}

bool SimplexSolver::hasEditVariable(const LinearVariable& variable) const
{
    return m->edits.count(variable) != 0;
}

SimplexSolver::Result SimplexSolver::suggestValue(const LinearVariable& variable, double value)
{
    if (!m->edits.count(variable))
        return Result::Unknown;
    try {
        m->suggest(variable, value);
        return Result::Ok;
    } catch (const InternalFailure&) {
        return Result::Failed;
    }
}

void SimplexSolver::updateVariables()
{
    for (auto& [v, s] : m->vars) {
        auto it = m->rows.find(s);
        v.m_data->value = it == m->rows.end() ? 0.0 : it->second.constant;
    }
}

void SimplexSolver::reset()
{
    m->clearTableau();
    m->order.clear();
    m->edits.clear();
}

} // namespace ui
