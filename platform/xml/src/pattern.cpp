// XSL Patterns (the selection language that came before XPath) to XPath 1.0.
//
// Grammar (precedence from loose to tight):
//   Pattern    := Or                                  must select nodes
//   Or         := And (("or" | "$or$" | "||") And)*
//   And        := Not (("and" | "$and$" | "&&") Not)*
//   Not        := "$not$" Not | Comparison
//   Comparison := Union (CmpOp Union)?                CmpOp: = != < <= > >= $eq$ $ne$ $lt$ $le$ $gt$ $ge$
//   Union      := Primary (("|" | "$union$") Primary)*
//   Primary    := Literal | Number | "(" Or ")" | Function | Path
//   Function   := "not(" Or ")" | "end()" | "index()"
//   Path       := "/" | ("/" | "//")? Step (("/" | "//") Step)*
//   Step       := ("." | ".." | "@" NameTest | NameTest | NodeType) Filter*
//   NameTest   := "*" | Name                          NodeType: text() node() comment() pi()
//   Filter     := "[" Number "]"                      zero-based index
//               | "[" Or "]"
// Literals are quoted with apostrophes or double quotes and hold any character but their own
// quote: "&&", "|" or "&apos;" inside one are plain text. Comparisons take XPath's meaning, so
// @w > '0' compares numbers.
#include "xml/xml.h"

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

namespace xml {

namespace {

enum class TokenKind { End, Name, Literal, Number, Operator, Punct };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text; // a literal's value without quotes; an operator in its XPath spelling
    size_t position = 0;
};

// Bounds the nesting that DepthGuard counts: the top-level Or, each $not$, each parenthesis, each
// not() and each filter. Each "(" adds two levels (its own guard and its inner Or's), so the depth
// is 1 + 2n: 31 nested parentheses reach 63 and pass, while 32 reach 65 and fail with an error
// rather than recursing without bound.
constexpr int kMaxDepth = 64;

// Any byte of 0x80 or more counts as a name character, so UTF-8 names pass byte by byte without
// being decoded.
bool IsNameStart(unsigned char c)
{
    return std::isalpha(c) || c == '_' || c >= 0x80;
}

// Dots, hyphens and colons continue a name, so "a.b" and "x-1" are single names, and "p:q" is one
// token whose colons are checked later, in NameTest.
bool IsNameChar(unsigned char c)
{
    return IsNameStart(c) || std::isdigit(c) || c == '.' || c == '-' || c == ':';
}

// The position is zero-based, and the message reports it one-based. Every caller relies on this
// throwing std::invalid_argument and never returning.
[[noreturn]] void Fail(std::string_view pattern, size_t position, const std::string &reason)
{
    throw std::invalid_argument("cannot parse the pattern \"" + std::string(pattern) + "\" at character " +
                                std::to_string(position + 1) + ": " + reason);
}

// Scans left to right and skips whitespace. The first character decides the token: a quote starts
// a literal, a digit a number, a name character a name, '$' a word operator, and anything else
// must match a listed punctuation. An End token always closes the list.
std::vector<Token> Tokenize(std::string_view pattern)
{
    static constexpr struct {
        std::string_view spelling;
        std::string_view xpath;
    } kWordOperators[] = {
        {"$and$", "and"}, {"$or$", "or"}, {"$not$", "not"}, {"$eq$", "="},  {"$ne$", "!="},
        {"$lt$", "<"},    {"$le$", "<="}, {"$gt$", ">"},    {"$ge$", ">="}, {"$union$", "|"},
    };
    // Each two-character spelling precedes its one-character prefix ("//" before "/", "<=" before
    // "<"), so the first match is the longest. A lone "&" or "!" matches nothing and fails.
    static constexpr std::string_view kPuncts[] = {"//", "..", "!=", "<=", ">=", "&&", "||", "/", ".", "@",
                                                   "*",  "[",  "]",  "(",  ")",  "|",  "=",  "<", ">"};
    // No XML text holds control characters, and a NUL would cut the XPath text short.
    for (size_t at = 0; at < pattern.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(pattern[at]);
        // Checked before tokenizing, and the message quotes only the text before the control
        // character. Tab, newline and carriage return stay as whitespace.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            Fail(pattern.substr(0, at), at, "the pattern holds control character " + std::to_string(c));
    }
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < pattern.size()) {
        const unsigned char c = static_cast<unsigned char>(pattern[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        Token token;
        token.position = i;
        if (c == '\'' || c == '"') {
            // There is no escape: the literal ends at the next quote of the same kind, and the
            // other kind may appear inside it freely.
            size_t close = pattern.find(static_cast<char>(c), i + 1);
            if (close == std::string_view::npos)
                Fail(pattern, i, "the literal has no closing quote");
            token.kind = TokenKind::Literal;
            token.text = std::string(pattern.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (std::isdigit(c)) {
            size_t end = i;
            while (end < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[end])))
                ++end;
            // A fraction is taken only when a digit follows the dot. "2.5" is one Number, but "1."
            // is the Number "1" followed by a "." token.
            if (end + 1 < pattern.size() && pattern[end] == '.' &&
                std::isdigit(static_cast<unsigned char>(pattern[end + 1]))) {
                ++end;
                while (end < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[end])))
                    ++end;
            }
            token.kind = TokenKind::Number;
            token.text = std::string(pattern.substr(i, end - i));
            i = end;
        } else if (IsNameStart(c)) {
            size_t end = i;
            while (end < pattern.size() && IsNameChar(static_cast<unsigned char>(pattern[end])))
                ++end;
            token.kind = TokenKind::Name;
            token.text = std::string(pattern.substr(i, end - i));
            i = end;
        } else if (c == '$') {
            // The word runs from '$' through the next '$'. With no closing '$', or a word outside
            // the table, the text stays empty and Fail throws, so the advance past `close` only
            // ever happens with a valid `close`. For example, "$le$" becomes the Operator "<=".
            size_t close = pattern.find('$', i + 1);
            std::string_view word =
                close == std::string_view::npos ? std::string_view() : pattern.substr(i, close - i + 1);
            token.kind = TokenKind::Operator;
            for (const auto &op : kWordOperators) {
                if (word == op.spelling)
                    token.text = std::string(op.xpath);
            }
            if (token.text.empty())
                Fail(pattern, i, "unknown operator");
            i = close + 1;
        } else {
            for (std::string_view punct : kPuncts) {
                if (pattern.substr(i, punct.size()) == punct) {
                    token.kind = TokenKind::Punct;
                    token.text = std::string(punct);
                    break;
                }
            }
            if (token.kind != TokenKind::Punct)
                Fail(pattern, i, std::string("unexpected character '") + static_cast<char>(c) + "'");
            // A Punct token's text is its spelling, so this advances past exactly what matched.
            i += token.text.size();
        }
        tokens.push_back(std::move(token));
    }
    // The sentinel sits at pattern.size(), so an error at the end reports a character one past the
    // last.
    Token end;
    end.position = pattern.size();
    tokens.push_back(end);
    return tokens;
}

// Apostrophes are used unless the value holds one, then double quotes; a value holding both
// becomes concat(). For example, a'b"c yields concat('a',"'",'b"c',''). Runs of apostrophes go in
// double quotes and every other piece in apostrophes. The final '' only closes the list after the
// last comma.
std::string XPathLiteral(const std::string &value)
{
    if (value.find('\'') == std::string::npos)
        return "'" + value + "'";
    if (value.find('"') == std::string::npos)
        return "\"" + value + "\"";
    // XPath 1.0 has no escape inside a literal: join pieces that each avoid one kind of quote.
    std::string result = "concat(";
    size_t start = 0;
    while (start < value.size()) {
        size_t quote = value.find('\'', start);
        if (quote == start) {
            size_t end = value.find_first_not_of('\'', start);
            end = end == std::string::npos ? value.size() : end;
            result += "\"" + value.substr(start, end - start) + "\",";
            start = end;
        } else {
            size_t end = quote == std::string::npos ? value.size() : quote;
            result += "'" + value.substr(start, end - start) + "',";
            start = end;
        }
    }
    result += "'')";
    return result;
}

// The XPath type of a translated expression. Run demands NodeSet at the top, Union demands it on
// both sides, and Filter wraps a Number in boolean().
enum class Kind { NodeSet, Number, Text, Boolean };

struct Expr {
    std::string xpath;
    Kind kind;
    // Only Primary sets this, for a bare number token. Parentheses drop it, so "[(2)]" is a
    // condition, boolean((2)), not an index.
    bool plainNumber = false; // a bare number token: as a filter it is an index
};

// A recursive descent with one method per grammar rule. Each method consumes tokens through m_next
// and returns the XPath text and type of what it read.
class Translator {
public:
    explicit Translator(std::string_view pattern) : m_pattern(pattern), m_tokens(Tokenize(pattern)) {}

    // All tokens must be consumed, and the result must select nodes. "a = 'x'" parses but is
    // Boolean, so it fails here.
    std::string Run()
    {
        if (Peek().kind == TokenKind::End)
            Fail(m_pattern, 0, "the pattern is empty");
        Expr result = Or();
        if (Peek().kind != TokenKind::End)
            Fail(m_pattern, Peek().position, "unexpected \"" + Describe(Peek()) + "\"");
        if (result.kind != Kind::NodeSet)
            Fail(m_pattern, 0, "the pattern does not select nodes");
        return result.xpath;
    }

private:
    // Both clamp to the last token, the End sentinel, so reading past the end keeps yielding End
    // rather than going out of range. Take still advances m_next.
    const Token &Peek(size_t ahead = 0) const { return m_tokens[std::min(m_next + ahead, m_tokens.size() - 1)]; }
    Token Take() { return m_tokens[std::min(m_next++, m_tokens.size() - 1)]; }

    bool IsPunct(const char *text, size_t ahead = 0) const
    {
        return Peek(ahead).kind == TokenKind::Punct && Peek(ahead).text == text;
    }
    bool IsOperator(const char *xpath) const
    {
        return Peek().kind == TokenKind::Operator && Peek().text == xpath;
    }
    bool IsWord(const char *word) const { return Peek().kind == TokenKind::Name && Peek().text == word; }

    void Expect(const char *punct)
    {
        if (!IsPunct(punct))
            Fail(m_pattern, Peek().position, std::string("expected \"") + punct + "\"");
        ++m_next;
    }

    static std::string Describe(const Token &token)
    {
        return token.kind == TokenKind::End ? "end of pattern" : token.text;
    }

    // Raises the depth on construction and throws past kMaxDepth; leaving the scope lowers the
    // depth again.
    struct DepthGuard {
        DepthGuard(Translator &translator) : m_translator(translator)
        {
            if (++m_translator.m_depth > kMaxDepth)
                Fail(m_translator.m_pattern, m_translator.Peek().position, "the pattern is nested too deeply");
        }
        ~DepthGuard() { --m_translator.m_depth; }
        Translator &m_translator;
    };

    // Folds to the left with parentheses, so "a or b or c" becomes "((a or b) or c)". The result
    // is Boolean even when both sides are paths. The word "or" is an ordinary Name token, matched
    // here by its text.
    Expr Or()
    {
        DepthGuard guard(*this);
        Expr left = And();
        while (IsWord("or") || IsOperator("or") || IsPunct("||")) {
            ++m_next;
            Expr right = And();
            left = {"(" + left.xpath + " or " + right.xpath + ")", Kind::Boolean};
        }
        return left;
    }

    // No guard is needed here: And is reached only from Or, which already counts a level.
    Expr And()
    {
        Expr left = Not();
        while (IsWord("and") || IsOperator("and") || IsPunct("&&")) {
            ++m_next;
            Expr right = Not();
            left = {"(" + left.xpath + " and " + right.xpath + ")", Kind::Boolean};
        }
        return left;
    }

    // Each $not$ recurses and takes its own guard, so "$not$ $not$ a" becomes "not(not(a))".
    Expr Not()
    {
        if (IsOperator("not")) {
            DepthGuard guard(*this);
            ++m_next;
            Expr operand = Not();
            return {"not(" + operand.xpath + ")", Kind::Boolean};
        }
        return Comparison();
    }

    // At most one comparison is taken, so in "a = b = c" the second "=" is left over and Run fails
    // on it. The operator is written in its XPath spelling whether it came as a symbol or as a
    // $word$.
    Expr Comparison()
    {
        Expr left = Union();
        static constexpr const char *kComparisons[] = {"=", "!=", "<", "<=", ">", ">="};
        for (const char *op : kComparisons) {
            if (IsPunct(op) || IsOperator(op)) {
                ++m_next;
                Expr right = Union();
                return {"(" + left.xpath + " " + op + " " + right.xpath + ")", Kind::Boolean};
            }
        }
        return left;
    }

    // Both operands must be paths. In "a | 'x'" the error points at the "|".
    Expr Union()
    {
        Expr left = Primary();
        while (IsPunct("|") || IsOperator("|")) {
            const size_t position = Peek().position;
            ++m_next;
            Expr right = Primary();
            if (left.kind != Kind::NodeSet || right.kind != Kind::NodeSet)
                Fail(m_pattern, position, "a union joins paths only");
            left = {left.xpath + " | " + right.xpath, Kind::NodeSet};
        }
        return left;
    }

    // A name followed by "(" is a function call, unless it is a node type (text, node, comment,
    // pi), which is read as a path step.
    Expr Primary()
    {
        const Token &token = Peek();
        switch (token.kind) {
        case TokenKind::Literal:
            ++m_next;
            return {XPathLiteral(token.text), Kind::Text};
        case TokenKind::Number:
            ++m_next;
            return {token.text, Kind::Number, true};
        case TokenKind::Name:
            if (IsPunct("(", 1) && !NodeTypeTest(token.text))
                return Function();
            return Path();
        case TokenKind::Punct:
            if (token.text == "(") {
                DepthGuard guard(*this);
                ++m_next;
                Expr inner = Or();
                Expect(")");
                if (inner.kind == Kind::Boolean)
                    return inner; // already in parentheses
                return {"(" + inner.xpath + ")", inner.kind};
            }
            // These are the tokens that can begin a path, via Step or a leading slash.
            if (token.text == "/" || token.text == "//" || token.text == "." || token.text == ".." ||
                token.text == "@" || token.text == "*")
                return Path();
            break;
        default:
            break;
        }
        // Reached for an operator, the End sentinel, or punctuation such as "[" or ")" where a
        // value should start.
        Fail(m_pattern, token.position, "unexpected \"" + Describe(token) + "\"");
    }

    // end() is true at the last position. index() counts from 0, so "[index() = 2]" becomes
    // "[((position() - 1) = 2)]" and selects the third node.
    Expr Function()
    {
        const Token name = Take();
        Expect("(");
        if (name.text == "not") {
            DepthGuard guard(*this);
            Expr operand = Or();
            Expect(")");
            return {"not(" + operand.xpath + ")", Kind::Boolean};
        }
        if (name.text == "end") {
            Expect(")");
            return {"(position() = last())", Kind::Boolean};
        }
        if (name.text == "index") {
            Expect(")");
            return {"(position() - 1)", Kind::Number};
        }
        Fail(m_pattern, name.position, "unknown function \"" + name.text + "()\"");
    }

    // Maps a node-type name to its XPath test, renaming "pi" to processing-instruction(). Null
    // means the name is not a node type.
    static const char *NodeTypeTest(const std::string &name)
    {
        if (name == "text")
            return "text()";
        if (name == "node")
            return "node()";
        if (name == "comment")
            return "comment()";
        if (name == "pi")
            return "processing-instruction()";
        return nullptr;
    }

    // Slash tokens are copied as written. A leading "/" with no step after it is the document node
    // alone ("/" or "/ | a"), whereas "//" must be followed by a step or Step fails.
    Expr Path()
    {
        std::string xpath;
        if (IsPunct("/") || IsPunct("//")) {
            xpath = Take().text;
            if (xpath == "/" && !StartsStep())
                return {"/", Kind::NodeSet}; // the document node
        }
        xpath += Step();
        while (IsPunct("/") || IsPunct("//")) {
            xpath += Take().text;
            xpath += Step();
        }
        return {xpath, Kind::NodeSet};
    }

    bool StartsStep() const
    {
        return Peek().kind == TokenKind::Name || IsPunct(".") || IsPunct("..") || IsPunct("@") || IsPunct("*");
    }

    // Rejects a colon at the start, at the end, or repeated, as in ":a", "a:" or "a:b:c". "x:y"
    // becomes *[name()='x:y'].
    std::string NameTest(const Token &token) const
    {
        const std::string &name = token.text;
        const size_t colon = name.find(':');
        if (colon != std::string::npos &&
            (colon == 0 || colon + 1 == name.size() || name.find(':', colon + 1) != std::string::npos))
            Fail(m_pattern, token.position, "\"" + name + "\" is not a valid name");
        // A prefix would need a namespace binding in XPath; match the qualified name instead.
        if (name.find(':') != std::string::npos)
            return "*[name()=" + XPathLiteral(name) + "]";
        return name;
    }

    std::string Step()
    {
        const Token token = Peek();
        std::string step;
        bool abbreviated = false;
        if (IsPunct(".") || IsPunct("..")) {
            step = Take().text;
            abbreviated = true;
        } else if (IsPunct("@")) {
            ++m_next;
            // "@" accepts "*" or a name not followed by "(", so "@text()" is refused.
            if (IsPunct("*"))
                step = "@" + Take().text;
            else if (Peek().kind == TokenKind::Name && !IsPunct("(", 1))
                step = "@" + NameTest(Take());
            else
                Fail(m_pattern, Peek().position, "expected an attribute name after \"@\"");
        } else if (IsPunct("*")) {
            step = Take().text;
        } else if (token.kind == TokenKind::Name) {
            ++m_next;
            if (IsPunct("(")) {
                const char *test = NodeTypeTest(token.text);
                if (!test)
                    Fail(m_pattern, token.position, "\"" + token.text + "()\" is not a node test");
                ++m_next;
                Expect(")");
                step = test;
            } else {
                step = NameTest(token);
            }
        } else {
            Fail(m_pattern, token.position, "expected a step, found \"" + Describe(token) + "\"");
        }

        // Every filter after the step is appended. ".[a]" becomes "self::node()[a]", and "..[0]"
        // becomes "parent::node()[1]".
        while (IsPunct("[")) {
            if (abbreviated) {
                // XPath allows no filter on "." or "..".
                step = (step == "." ? "self::node()" : "parent::node()");
                abbreviated = false;
            }
            step += Filter();
        }
        return step;
    }

    // A bare number is an index counted from 0: "[0]" becomes "[1]" and "[007]" becomes "[8]". At
    // most nine digits keeps stol and the +1 within a 32-bit long. Any other Number, such as
    // "[index()]", is wrapped as "[boolean((position() - 1))]", so XPath does not read it as a
    // position.
    std::string Filter()
    {
        DepthGuard guard(*this);
        Expect("[");
        const size_t position = Peek().position;
        Expr condition = Or();
        Expect("]");
        if (condition.plainNumber) {
            // An index counts from 0.
            if (condition.xpath.find('.') != std::string::npos || condition.xpath.size() > 9)
                Fail(m_pattern, position, "an index must be a whole number");
            return "[" + std::to_string(std::stol(condition.xpath) + 1) + "]";
        }
        if (condition.kind == Kind::Number)
            return "[boolean(" + condition.xpath + ")]";
        return "[" + condition.xpath + "]";
    }

    // Used only in Fail messages. Token texts are copies, but the view itself must outlive the
    // Translator.
    std::string_view m_pattern;
    std::vector<Token> m_tokens;
    size_t m_next = 0;
    int m_depth = 0;
};

} // namespace

// Returns the XPath text, or throws std::invalid_argument naming the character. For example,
// "book[0]/@id" becomes "book[1]/@id": Path reads the step book, its filter [0] becomes [1], the
// "/" is copied, then "@" with the name id gives @id.
std::string TranslatePattern(std::string_view pattern)
{
    return Translator(pattern).Run();
}

} // namespace xml
