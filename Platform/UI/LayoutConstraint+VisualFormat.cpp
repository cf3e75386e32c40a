#include "LayoutConstraint.h"

#include "Log.h"
#include "View.h"

#include <cctype>
#include <optional>

namespace ui {

namespace {

// Standard spaces of a bare "-": between siblings and to the superview's edge.
constexpr double kSiblingSpacing = 8;
constexpr double kSuperviewSpacing = 20;

struct Predicate {
    LayoutRelation relation = LayoutRelation::Equal;
    double constant = 0;
    ViewPtr view; // a view name as the object (view sizes only)
    LayoutPriority priority = LayoutPriorityRequired;
};

struct ParseError {
    std::string message;
    size_t position;
};

// Reads the format left to right; each step throws ParseError on the first fault.
class Parser {
public:
    Parser(const std::string& text, const std::map<std::string, double>& metrics,
           const std::map<std::string, ViewPtr>& views)
        : m_text(text)
        , m_metrics(metrics)
        , m_views(views)
    {
    }

    std::vector<LayoutConstraintPtr> parse()
    {
        bool vertical = false;
        skipSpaces();
        if (m_text.compare(m_pos, 2, "H:") == 0) {
            m_pos += 2;
        } else if (m_text.compare(m_pos, 2, "V:") == 0) {
            vertical = true;
            m_pos += 2;
        }
        auto lead = [&](LayoutAttribute h, LayoutAttribute v) { return vertical ? v : h; };
        const LayoutAttribute sizeAttribute = lead(LayoutAttribute::Width, LayoutAttribute::Height);

        bool leadingEdge = false;
        std::optional<std::vector<Predicate>> pendingConnection;
        ViewPtr previous;
        skipSpaces();
        if (peek() == '|') {
            ++m_pos;
            leadingEdge = true;
            pendingConnection = parseConnection(true);
        }
        for (;;) {
            skipSpaces();
            if (peek() != '[') {
                if (!previous)
                    fail("expected a view in brackets, such as [view]");
                break;
            }
            ViewPtr view = parseView(sizeAttribute);
            if ((leadingEdge && !previous) || pendingConnection) {
                std::vector<Predicate> connection = pendingConnection ? *pendingConnection : std::vector<Predicate> {};
                if (!previous) {
                    auto parent = superviewOf(view);
                    // |-c-[view]: the gap from the superview's leading (top) edge.
                    for (auto& p : connection)
                        add(vertical ? make(parent, LayoutAttribute::Top, p, view, LayoutAttribute::Top)
                                     : make(view, LayoutAttribute::Leading, p, parent, LayoutAttribute::Leading));
                } else {
                    for (auto& p : connection)
                        add(vertical ? make(previous, LayoutAttribute::Bottom, p, view, LayoutAttribute::Top)
                                     : make(view, LayoutAttribute::Leading, p, previous, LayoutAttribute::Trailing));
                }
            }
            previous = view;
            pendingConnection = parseConnection(false);
            skipSpaces();
            if (peek() == '|') {
                ++m_pos;
                auto parent = superviewOf(view);
                // "[view]|" touches the edge.
                std::vector<Predicate> connection = pendingConnection ? *pendingConnection : std::vector<Predicate> { Predicate {} };
                for (auto& p : connection) {
                    Predicate q = p;
                    if (q.constant == kSiblingSpacing && m_bareDash)
                        q.constant = kSuperviewSpacing;
                    add(vertical ? make(view, LayoutAttribute::Bottom, q, parent, LayoutAttribute::Bottom)
                                 : make(parent, LayoutAttribute::Trailing, q, view, LayoutAttribute::Trailing));
                }
                pendingConnection.reset();
                break;
            }
            if (pendingConnection && peek() != '[')
                fail("expected a view or '|' after the connection");
        }
        skipSpaces();
        if (m_pos < m_text.size())
            fail("unexpected character '" + std::string(1, m_text[m_pos]) + "'");
        if (pendingConnection && !pendingConnection->empty())
            fail("a connection must end at a view or '|'");
        return m_result;
    }

private:
    [[noreturn]] void fail(const std::string& message) { throw ParseError { message, m_pos }; }

    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }

    void skipSpaces()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }

    void expect(char c, const char* what)
    {
        skipSpaces();
        if (peek() != c)
            fail(std::string("expected ") + what);
        ++m_pos;
    }

    std::string parseName()
    {
        size_t start = m_pos;
        while (m_pos < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_'))
            ++m_pos;
        if (start == m_pos || std::isdigit(static_cast<unsigned char>(m_text[start]))) {
            m_pos = start;
            fail("expected a name");
        }
        return m_text.substr(start, m_pos - start);
    }

    std::optional<double> parseNumber()
    {
        skipSpaces();
        size_t start = m_pos;
        if (peek() == '-' || peek() == '+')
            ++m_pos;
        bool digits = false;
        while (std::isdigit(static_cast<unsigned char>(peek())) || peek() == '.') {
            digits = true;
            ++m_pos;
        }
        if (!digits) {
            m_pos = start;
            return std::nullopt;
        }
        try {
            return std::stod(m_text.substr(start, m_pos - start));
        } catch (...) {
            m_pos = start;
            fail("malformed number");
        }
    }

    // A number or a metric name.
    double parseConstant()
    {
        if (auto n = parseNumber())
            return *n;
        skipSpaces();
        size_t start = m_pos;
        std::string name = parseName();
        auto it = m_metrics.find(name);
        if (it == m_metrics.end()) {
            m_pos = start;
            fail("unknown metric '" + name + "'");
        }
        return it->second;
    }

    // relation? (constant | view name) (@priority)?
    Predicate parsePredicate(bool allowView)
    {
        Predicate p;
        skipSpaces();
        if (m_text.compare(m_pos, 2, "==") == 0) {
            m_pos += 2;
        } else if (m_text.compare(m_pos, 2, ">=") == 0) {
            p.relation = LayoutRelation::GreaterThanOrEqual;
            m_pos += 2;
        } else if (m_text.compare(m_pos, 2, "<=") == 0) {
            p.relation = LayoutRelation::LessThanOrEqual;
            m_pos += 2;
        }
        skipSpaces();
        if (auto n = parseNumber()) {
            p.constant = *n;
        } else {
            size_t start = m_pos;
            std::string name = parseName();
            if (auto metric = m_metrics.find(name); metric != m_metrics.end()) {
                p.constant = metric->second;
            } else if (auto view = m_views.find(name); allowView && view != m_views.end()) {
                p.view = view->second;
            } else {
                m_pos = start;
                fail(allowView ? "unknown metric or view '" + name + "'" : "unknown metric '" + name + "'");
            }
        }
        skipSpaces();
        if (peek() == '@') {
            ++m_pos;
            double priority = parseConstant();
            if (!(priority >= 1 && priority <= 1000))
                fail("a priority must lie between 1 and 1000");
            p.priority = priority;
        }
        return p;
    }

    std::vector<Predicate> parsePredicateList(bool allowView)
    {
        std::vector<Predicate> list;
        expect('(', "'('");
        for (;;) {
            list.push_back(parsePredicate(allowView));
            skipSpaces();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            expect(')', "')' or ',' in the predicate list");
            return list;
        }
    }

    // Nothing (views touching), "-" (standard space), "-N-", "-metric-" or "-(list)-".
    std::optional<std::vector<Predicate>> parseConnection(bool fromEdge)
    {
        m_bareDash = false;
        skipSpaces();
        if (peek() != '-') {
            // Adjacent: no gap.
            if (peek() == '[')
                return std::vector<Predicate> { Predicate {} };
            return std::nullopt;
        }
        ++m_pos;
        skipSpaces();
        if (peek() == '[' || peek() == '|') {
            m_bareDash = true;
            Predicate p;
            p.constant = fromEdge ? kSuperviewSpacing : kSiblingSpacing;
            return std::vector<Predicate> { p };
        }
        std::vector<Predicate> list;
        if (peek() == '(') {
            list = parsePredicateList(false);
        } else {
            Predicate p;
            p.constant = parseConstant();
            list.push_back(p);
        }
        expect('-', "'-' after the spacing");
        return list;
    }

    ViewPtr parseView(LayoutAttribute sizeAttribute)
    {
        expect('[', "'['");
        skipSpaces();
        size_t start = m_pos;
        std::string name = parseName();
        auto it = m_views.find(name);
        if (it == m_views.end() || !it->second) {
            m_pos = start;
            fail("no view named '" + name + "' in the views dictionary");
        }
        ViewPtr view = it->second;
        skipSpaces();
        if (peek() == '(') {
            for (auto& p : parsePredicateList(true)) {
                if (p.view)
                    add(make(view, sizeAttribute, p, p.view, sizeAttribute));
                else
                    add(make(view, sizeAttribute, p, nullptr, LayoutAttribute::NotAnAttribute));
            }
        }
        expect(']', "']' to close the view");
        return view;
    }

    ViewPtr superviewOf(const ViewPtr& view)
    {
        auto parent = view->superview();
        if (!parent)
            fail("a view next to '|' must have a superview");
        return parent;
    }

    static LayoutConstraintPtr make(const ViewPtr& first, LayoutAttribute a, const Predicate& p, const ViewPtr& second,
                                    LayoutAttribute b)
    {
        double constant = p.view && second == p.view ? 0 : p.constant;
        auto c = LayoutConstraint::constraintWithItem(first, a, p.relation, second, b, 1, constant);
        c->setPriority(p.priority);
        return c;
    }

    void add(LayoutConstraintPtr c) { m_result.push_back(std::move(c)); }

    const std::string& m_text;
    const std::map<std::string, double>& m_metrics;
    const std::map<std::string, ViewPtr>& m_views;
    size_t m_pos = 0;
    bool m_bareDash = false;
    std::vector<LayoutConstraintPtr> m_result;
};

} // namespace

std::vector<LayoutConstraintPtr> LayoutConstraint::constraintsWithVisualFormat(const std::string& format, unsigned,
                                                                              const std::map<std::string, double>& metrics,
                                                                              const std::map<std::string, ViewPtr>& views,
                                                                              std::string* error)
{
    try {
        Parser parser(format, metrics, views);
        auto constraints = parser.parse();
        if (error)
            error->clear();
        return constraints;
    } catch (const ParseError& e) {
        std::string message = "unable to parse the constraint format: " + e.message + "\n" + format + "\n"
            + std::string(e.position, ' ') + "^";
        VXLogError(message);
        if (error)
            *error = message;
        return {};
    }
}

} // namespace ui
