#include "VXConditionPredicate.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Nesting beyond this is refused: the text comes from a file.
constexpr int kMaxDepth = 64;
constexpr size_t kMaxLength = 4096;

enum class Tok { End, LParen, RParen, And, Or, Not, True, False, Op, Number, String, Key, Yes, No, Nil };

struct Token {
    Tok kind;
    std::string text;
    double number = 0;
};

std::string upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool lex(const std::string& text, std::vector<Token>& out, std::string& error)
{
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        if (c == '(' || c == ')') {
            out.push_back({ c == '(' ? Tok::LParen : Tok::RParen, std::string(1, char(c)) });
            ++i;
            continue;
        }
        if (text.compare(i, 2, "&&") == 0 || text.compare(i, 2, "||") == 0) {
            out.push_back({ text[i] == '&' ? Tok::And : Tok::Or, text.substr(i, 2) });
            i += 2;
            continue;
        }
        static const char* ops[] = { "==", "!=", "<>", "<=", ">=", "=<", "=>", "=", "<", ">" };
        bool matched = false;
        for (const char* op : ops) {
            size_t n = std::char_traits<char>::length(op);
            if (text.compare(i, n, op) == 0) {
                out.push_back({ Tok::Op, op });
                i += n;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        if (c == '!') {
            out.push_back({ Tok::Not, "!" });
            ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            char quote = char(c);
            size_t end = text.find(quote, i + 1);
            if (end == std::string::npos) {
                error = "unterminated string";
                return false;
            }
            out.push_back({ Tok::String, text.substr(i + 1, end - i - 1) });
            i = end + 1;
            continue;
        }
        if (std::isdigit(c) || ((c == '-' || c == '+' || c == '.') && i + 1 < text.size() &&
                                (std::isdigit(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '.'))) {
            const char* start = text.c_str() + i;
            char* end = nullptr;
            double value = std::strtod(start, &end);
            if (end == start || !std::isfinite(value)) {
                error = "bad number";
                return false;
            }
            out.push_back({ Tok::Number, std::string(start, size_t(end - start)), value });
            i += size_t(end - start);
            continue;
        }
        if (std::isalpha(c) || c == '_' || c == '$') {
            size_t start = i;
            while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' ||
                                       text[i] == '.' || text[i] == '$'))
                ++i;
            std::string word = text.substr(start, i - start);
            std::string u = upper(word);
            Tok kind = Tok::Key;
            if (u == "AND")
                kind = Tok::And;
            else if (u == "OR")
                kind = Tok::Or;
            else if (u == "NOT")
                kind = Tok::Not;
            else if (u == "TRUEPREDICATE")
                kind = Tok::True;
            else if (u == "FALSEPREDICATE")
                kind = Tok::False;
            else if (u == "YES" || u == "TRUE")
                kind = Tok::Yes;
            else if (u == "NO" || u == "FALSE")
                kind = Tok::No;
            else if (u == "NIL" || u == "NULL")
                kind = Tok::Nil;
            if (kind == Tok::Key && (word.front() == '.' || word.back() == '.' || word.find("..") != std::string::npos)) {
                error = "bad key path '" + word + "'";
                return false;
            }
            out.push_back({ kind, word });
            continue;
        }
        error = std::string("unexpected character '") + char(c) + "'";
        return false;
    }
    out.push_back({ Tok::End, "" });
    return true;
}

// An operand: a constant or a key path read at evaluation.
struct Operand {
    bool isKey = false;
    std::string key;
    base::Value constant;

    base::Value value(const VXConditionPredicate::Resolver& resolve) const
    {
        if (!isKey)
            return constant;
        return resolve ? resolve(key) : base::Value();
    }
};

class Constant : public VXConditionPredicate {
public:
    explicit Constant(bool value) : m_value(value) {}
    bool evaluate(const Resolver&) const override { return m_value; }

private:
    bool m_value;
};

class Logical : public VXConditionPredicate {
public:
    enum Kind { And, Or, Not };
    Logical(Kind kind, std::shared_ptr<VXConditionPredicate> a, std::shared_ptr<VXConditionPredicate> b = nullptr)
        : m_kind(kind), m_a(std::move(a)), m_b(std::move(b))
    {
    }
    bool evaluate(const Resolver& r) const override
    {
        switch (m_kind) {
        case And:
            return m_a->evaluate(r) && m_b->evaluate(r);
        case Or:
            return m_a->evaluate(r) || m_b->evaluate(r);
        case Not:
            return !m_a->evaluate(r);
        }
        return false;
    }

private:
    Kind m_kind;
    std::shared_ptr<VXConditionPredicate> m_a, m_b;
};

class Comparison : public VXConditionPredicate {
public:
    Comparison(Operand left, std::string op, Operand right)
        : m_left(std::move(left)), m_op(std::move(op)), m_right(std::move(right))
    {
    }

    bool evaluate(const Resolver& r) const override
    {
        base::Value a = m_left.value(r), b = m_right.value(r);
        auto number = [](const base::Value& v) -> std::optional<double> {
            if (v.isBool())
                return v.asBool() ? 1.0 : 0.0;
            if (v.isNumber()) {
                double d = v.asDouble();
                return std::isnan(d) ? std::nullopt : std::optional<double>(d);
            }
            return std::nullopt;
        };
        int order = 0;
        bool comparable = true;
        auto x = number(a), y = number(b);
        if (x && y)
            order = *x < *y ? -1 : (*x > *y ? 1 : 0);
        else if (a.isString() && b.isString())
            order = a.asString() < b.asString() ? -1 : (a.asString() > b.asString() ? 1 : 0);
        else if (a.isNull() && b.isNull())
            order = 0;
        else
            comparable = false;
        if (m_op == "==" || m_op == "=")
            return comparable && order == 0;
        if (m_op == "!=" || m_op == "<>")
            return !comparable || order != 0;
        if (!comparable || a.isNull() || b.isNull())
            return false;
        if (m_op == "<")
            return order < 0;
        if (m_op == "<=" || m_op == "=<")
            return order <= 0;
        if (m_op == ">")
            return order > 0;
        return order >= 0; // ">=" and "=>"
    }

private:
    Operand m_left;
    std::string m_op;
    Operand m_right;
};

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    std::shared_ptr<VXConditionPredicate> parseAll(std::string& error)
    {
        auto result = parseOr(0);
        if (result && peek().kind != Tok::End) {
            m_error = "unexpected '" + peek().text + "'";
            result = nullptr;
        }
        error = m_error;
        return result;
    }

private:
    const Token& peek() const { return m_tokens[m_pos]; }
    Token next() { return m_tokens[m_pos < m_tokens.size() - 1 ? m_pos++ : m_pos]; }
    bool fail(const std::string& message)
    {
        if (m_error.empty())
            m_error = message;
        return false;
    }

    std::shared_ptr<VXConditionPredicate> parseOr(int depth)
    {
        auto left = parseAnd(depth);
        while (left && peek().kind == Tok::Or) {
            next();
            auto right = parseAnd(depth);
            if (!right)
                return nullptr;
            left = std::make_shared<Logical>(Logical::Or, left, right);
        }
        return left;
    }

    std::shared_ptr<VXConditionPredicate> parseAnd(int depth)
    {
        auto left = parseNot(depth);
        while (left && peek().kind == Tok::And) {
            next();
            auto right = parseNot(depth);
            if (!right)
                return nullptr;
            left = std::make_shared<Logical>(Logical::And, left, right);
        }
        return left;
    }

    std::shared_ptr<VXConditionPredicate> parseNot(int depth)
    {
        if (depth > kMaxDepth) {
            fail("nested too deeply");
            return nullptr;
        }
        if (peek().kind == Tok::Not) {
            next();
            auto inner = parseNot(depth + 1);
            return inner ? std::make_shared<Logical>(Logical::Not, inner) : nullptr;
        }
        return parsePrimary(depth);
    }

    std::shared_ptr<VXConditionPredicate> parsePrimary(int depth)
    {
        Token t = peek();
        if (t.kind == Tok::LParen) {
            next();
            auto inner = parseOr(depth + 1);
            if (!inner)
                return nullptr;
            if (peek().kind != Tok::RParen) {
                fail("missing ')'");
                return nullptr;
            }
            next();
            return inner;
        }
        if (t.kind == Tok::True || t.kind == Tok::False) {
            next();
            return std::make_shared<Constant>(t.kind == Tok::True);
        }
        Operand left;
        if (!parseOperand(left))
            return nullptr;
        Token op = next();
        if (op.kind != Tok::Op) {
            fail(op.kind == Tok::End ? "comparison expected" : "operator expected before '" + op.text + "'");
            return nullptr;
        }
        Operand right;
        if (!parseOperand(right))
            return nullptr;
        return std::make_shared<Comparison>(std::move(left), op.text, std::move(right));
    }

    bool parseOperand(Operand& out)
    {
        Token t = next();
        switch (t.kind) {
        case Tok::Number:
            out.constant = base::Value(t.number);
            return true;
        case Tok::String:
            out.constant = base::Value(t.text);
            return true;
        case Tok::Yes:
        case Tok::No:
            out.constant = base::Value(t.kind == Tok::Yes);
            return true;
        case Tok::Nil:
            out.constant = base::Value();
            return true;
        case Tok::Key:
            out.isKey = true;
            out.key = t.text;
            return true;
        case Tok::End:
            return fail("value expected at the end");
        default:
            return fail("value expected before '" + t.text + "'");
        }
    }

    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    std::string m_error;
};

} // namespace

std::shared_ptr<VXConditionPredicate> VXConditionPredicate::parse(const std::string& text, std::string* error)
{
    std::string message;
    std::vector<Token> tokens;
    std::shared_ptr<VXConditionPredicate> result;
    if (text.size() > kMaxLength)
        message = "condition too long";
    else if (lex(text, tokens, message)) {
        if (tokens.size() == 1)
            message = "empty condition";
        else
            result = Parser(std::move(tokens)).parseAll(message);
    }
    if (!result && error)
        *error = message.empty() ? "not a condition" : message;
    return result;
}
