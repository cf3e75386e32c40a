#include "SimplexSolver.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

LinearExpression expr(std::initializer_list<std::pair<LinearVariable, double>> terms, double constant = 0)
{
    LinearExpression e(constant);
    for (auto& t : terms)
        e.terms.push_back(t);
    return e;
}

constexpr auto EQ = LinearRelation::Equal;
constexpr auto LE = LinearRelation::LessOrEqual;
constexpr auto GE = LinearRelation::GreaterOrEqual;

TEST(SimplexSolver, SolvesEqualitiesAndInequalities)
{
    SimplexSolver s;
    LinearVariable left("left"), width("width"), right("right");
    // right = left + width; left = 10; right <= 100; width >= 30; width = 200 (weak).
    EXPECT_EQ(s.addConstraint({ expr({ { right, 1 }, { left, -1 }, { width, -1 } }), EQ }), SimplexSolver::Result::Ok);
    EXPECT_EQ(s.addConstraint({ expr({ { left, 1 } }, -10), EQ }), SimplexSolver::Result::Ok);
    EXPECT_EQ(s.addConstraint({ expr({ { right, 1 } }, -100), LE }), SimplexSolver::Result::Ok);
    EXPECT_EQ(s.addConstraint({ expr({ { width, 1 } }, -30), GE }), SimplexSolver::Result::Ok);
    LinearConstraint wide(expr({ { width, 1 } }, -200), EQ, 10);
    EXPECT_EQ(s.addConstraint(wide), SimplexSolver::Result::Ok);
    s.updateVariables();
    EXPECT_DOUBLE_EQ(left.value(), 10);
    EXPECT_DOUBLE_EQ(width.value(), 90);
    EXPECT_DOUBLE_EQ(right.value(), 100);

    // Incremental: swap the weak wish for a narrow one.
    EXPECT_EQ(s.removeConstraint(wide), SimplexSolver::Result::Ok);
    EXPECT_EQ(s.addConstraint({ expr({ { width, 1 } }, -5), EQ, 10 }), SimplexSolver::Result::Ok);
    s.updateVariables();
    EXPECT_DOUBLE_EQ(width.value(), 30);
    EXPECT_EQ(s.removeConstraint(wide), SimplexSolver::Result::Unknown);
}

TEST(SimplexSolver, StrongerWishesWin)
{
    struct Case {
        double strengthA, valueA, strengthB, valueB, expected;
    };
    const Case cases[] = {
        { 1, 50, 1000, 120, 120 },
        { 1000, 50, 1, 120, 50 },
        { 1000, 50, LinearConstraint::kRequired, 120, 120 },
    };
    for (const auto& c : cases) {
        SimplexSolver s;
        LinearVariable x;
        s.addConstraint({ expr({ { x, 1 } }, -c.valueA), EQ, c.strengthA });
        s.addConstraint({ expr({ { x, 1 } }, -c.valueB), EQ, c.strengthB });
        s.updateVariables();
        EXPECT_DOUBLE_EQ(x.value(), c.expected);
    }
}

TEST(SimplexSolver, RefusesUnsatisfiableRequiredConstraintsAndKeepsGoing)
{
    SimplexSolver s;
    LinearVariable x, y;
    EXPECT_EQ(s.addConstraint({ expr({ { x, 1 } }, -10), EQ }), SimplexSolver::Result::Ok);
    EXPECT_EQ(s.addConstraint({ expr({ { x, 1 }, { y, -1 } }), EQ }), SimplexSolver::Result::Ok);
    EXPECT_EQ(s.addConstraint({ expr({ { x, 1 } }, -20), EQ }), SimplexSolver::Result::Unsatisfiable);
    // An inequality conflict goes through the artificial-variable path.
    EXPECT_EQ(s.addConstraint({ expr({ { y, 1 } }, -50), GE }), SimplexSolver::Result::Unsatisfiable);
    EXPECT_EQ(s.addConstraint({ expr({ { y, 1 } }, -5), GE }), SimplexSolver::Result::Ok);
    s.updateVariables();
    EXPECT_DOUBLE_EQ(x.value(), 10);
    EXPECT_DOUBLE_EQ(y.value(), 10);
}

TEST(SimplexSolver, EditVariablesFollowSuggestions)
{
    SimplexSolver s;
    LinearVariable width, half;
    s.addConstraint({ expr({ { half, 2 }, { width, -1 } }), EQ });
    s.addConstraint({ expr({ { half, 1 } }, -40), LE });
    ASSERT_EQ(s.addEditVariable(width, 1e6), SimplexSolver::Result::Ok);
    for (double suggested : { 30.0, 60.0, 100.0, 10.0 }) {
        s.suggestValue(width, suggested);
        s.updateVariables();
        double expected = std::min(suggested, 80.0);
        EXPECT_DOUBLE_EQ(width.value(), expected);
        EXPECT_DOUBLE_EQ(half.value(), expected / 2);
    }
    EXPECT_EQ(s.suggestValue(half, 3), SimplexSolver::Result::Unknown);
}

} // namespace
