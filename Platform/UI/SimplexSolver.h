#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// One unknown of a linear system; copies share the same unknown.
class LinearVariable {
public:
    explicit LinearVariable(std::string name = {});
    double value() const { return m_data->value; }
    const std::string& name() const { return m_data->name; }
    bool operator==(const LinearVariable& o) const { return m_data == o.m_data; }
    bool operator<(const LinearVariable& o) const { return m_data < o.m_data; }

private:
    friend class SimplexSolver;
    struct Data {
        std::string name;
        double value = 0;
    };
    std::shared_ptr<Data> m_data;
};

// constant + Σ coefficient · variable.
struct LinearExpression {
    std::vector<std::pair<LinearVariable, double>> terms;
    double constant = 0;

    LinearExpression() = default;
    LinearExpression(double c) : constant(c) {}
    LinearExpression(const LinearVariable& v, double coefficient = 1) : terms { { v, coefficient } } {}

    LinearExpression& add(const LinearExpression& other, double factor = 1);
    bool operator==(const LinearExpression&) const;
};

enum class LinearRelation { LessOrEqual, Equal, GreaterOrEqual };

// expression (relation) 0 with a strength: required constraints must hold; weaker ones
// are met as far as possible, stronger ones first (the strength weighs the error).
class LinearConstraint {
public:
    static constexpr double kRequired = 1001001000.0;

    LinearConstraint(LinearExpression expression, LinearRelation relation, double strength = kRequired);
    const LinearExpression& expression() const { return m_data->expression; }
    LinearRelation relation() const { return m_data->relation; }
    double strength() const { return m_data->strength; }
    bool isRequired() const { return m_data->strength >= kRequired; }
    bool operator<(const LinearConstraint& o) const { return m_data < o.m_data; }
    bool operator==(const LinearConstraint& o) const { return m_data == o.m_data; }

private:
    struct Data {
        LinearExpression expression;
        LinearRelation relation;
        double strength;
    };
    std::shared_ptr<Data> m_data;
};

// An incremental solver for linear equalities and inequalities with strengths (the
// Cassowary algorithm): constraints are added and removed one at a time, each step keeping
// the tableau optimal, and edit variables take suggested values through the dual simplex.
class SimplexSolver {
public:
    enum class Result { Ok, Unsatisfiable, Duplicate, Unknown, Failed };

    SimplexSolver();
    ~SimplexSolver();

    // An unsatisfiable required constraint is refused and the system stays as it was.
    Result addConstraint(const LinearConstraint& constraint);
    Result removeConstraint(const LinearConstraint& constraint);
    bool hasConstraint(const LinearConstraint& constraint) const;

    // Edit variables: suggestValue asks for a value with the strength given here (below
    // required).
    Result addEditVariable(const LinearVariable& variable, double strength);
    Result removeEditVariable(const LinearVariable& variable);
    bool hasEditVariable(const LinearVariable& variable) const;
    Result suggestValue(const LinearVariable& variable, double value);

    // Writes the solution into the variables' values.
    void updateVariables();
    void reset();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace ui
