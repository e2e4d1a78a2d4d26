// The written form of a condition:
//
//   condition := and { ("or" | "или" | "||") and }
//   and       := not { ("and" | "и" | "&&") not }
//   not       := ("not" | "не" | "!") not | "(" condition ")" | atom
//   atom      := "true" | "false" | "deadlock" | "fireable" "(" transition { "," transition } ")"
//              | sum relation sum
//   sum       := ["-"] term { ("+" | "-") term }
//   term      := number ["*" factor] | factor { "*" number }
//   factor    := place | "(" sum ")"
//
// Keywords have Russian twins (истина, ложь, тупик, открыт). "(" may open a
// condition or a sum; the condition is tried first, and when it fails, or is
// followed by arithmetic or a relation, the sum. A refusal names the furthest
// point any reading reached.

#include "petri/core/query/Query.h"

#include "petri/core/query/NameIndex.h"

#include "platform/core/Utf8.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>

namespace petri::query {

namespace {

// condition, negation and sum each compare their depth with this, and a bracket or a not adds one,
// so deep nesting is refused before it can exhaust the stack. Depth 100 still passes, 101 does
// not.
constexpr int DepthLimit = 100;
// Coefficients and constants stay within 2^53, so a value fits 128 bits with
// room to spare whatever the counts.
constexpr std::int64_t Largest = std::int64_t(1) << 53;

// The English, Russian and symbol spellings of and, or and not share one kind, so the parser
// compares no spellings. Quoted text is not looked up as a keyword, so a place called «and» can be
// written in quotes.
enum class Kind : std::uint8_t
{
    End,
    Number,
    Name,   // a bare name, perhaps P<n> or T<n>
    Quoted, // "..."
    Plus,
    Minus,
    Star,
    Open,
    Close,
    Comma,
    Relation,
    And,
    Or,
    Not,
    True,
    False,
    Deadlock,
    Fireable,
};

// text is a view into the parsed string, so tokens must not outlive it. number is set for a Number
// and relation for a Relation.
struct Token
{
    Kind kind = Kind::End;
    std::string_view text; // as written (for a quoted name: inside the quotes)
    std::size_t at = 0;    // the character it starts at, from 1
    std::int64_t number = 0;
    Relation relation = Relation::Equal;
};

// А..Я and Ё to lower case; ASCII letters too. Enough to compare keywords.
std::string lowered(std::string_view text)
{
    std::string out;
    while (!text.empty()) {
        const platform::Utf8Char c = platform::decodeUtf8Char(text);
        // А..Я is U+0410..U+042F and its lower case lies 0x20 higher, the same step as in ASCII. Ё
        // (U+0401) is outside that run and pairs with U+0451, hence its own branch.
        char32_t code = c.code;
        if (c.valid && code >= U'А' && code <= U'Я')
            code += 0x20;
        else if (c.valid && code == U'Ё')
            code = U'ё';
        else if (c.valid && code >= U'A' && code <= U'Z')
            code += 0x20;
        if (!c.valid || code < 0x80) {
            out += c.valid ? char(code) : text[0];
        } else {
            // Two bytes cover Cyrillic; other letters stay as they were.
            if (code < 0x800) {
                // Two-byte UTF-8: the upper five bits go after 110, the lower six after 10. Ж
                // (U+0416) has become U+0436 by now and is written as D0 B6.
                out += char(0xC0 | (code >> 6));
                out += char(0x80 | (code & 0x3F));
            } else {
                out.append(text.substr(0, c.size));
            }
        }
        text.remove_prefix(c.size);
    }
    return out;
}

std::optional<Kind> keyword(std::string_view word)
{
    // Built on the first call and then shared. Keys must be in lower case, since the word is
    // looked up after lowered(); so «AND» and «Или» match too.
    static const std::unordered_map<std::string, Kind> words = {
        {"and", Kind::And},
        {"и", Kind::And},
        {"or", Kind::Or},
        {"или", Kind::Or},
        {"not", Kind::Not},
        {"не", Kind::Not},
        {"true", Kind::True},
        {"истина", Kind::True},
        {"false", Kind::False},
        {"ложь", Kind::False},
        {"deadlock", Kind::Deadlock},
        {"тупик", Kind::Deadlock},
        {"fireable", Kind::Fireable},
        {"открыт", Kind::Fireable},
    };
    const auto found = words.find(lowered(word));
    if (found == words.end())
        return std::nullopt;
    return found->second;
}

// Every byte of a non-ASCII character passes, so a name may be in any script. A minus does not:
// «P1-P2» is a subtraction, and a name with a minus needs quotes.
bool nameByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c >= 0x80;
}

// The bytes of a name (or a number) at the start of text: whole UTF-8
// characters only, so a bad byte after it is a token of its own.
std::size_t nameLength(std::string_view text)
{
    std::size_t size = 0;
    while (size < text.size()) {
        const std::string_view rest = text.substr(size);
        const platform::Utf8Char next = platform::decodeUtf8Char(rest);
        // The three relation signs start with a byte that nameByte accepts; without this test
        // «P1≤3» would be one name instead of a name, a relation and a number.
        if (!next.valid || !nameByte(static_cast<unsigned char>(rest[0])) || next.code == U'≤' ||
            next.code == U'≥' || next.code == U'≠')
            break;
        size += next.size;
    }
    return size;
}

struct Lexed
{
    std::vector<Token> tokens;
    std::string error;
    std::size_t errorAt = 0;
    std::size_t length = 0; // in characters
};

// Ends the list with an End token, which the parser relies on to stop. The byte index i and the
// character number at advance separately, because a Cyrillic letter is two bytes but one character
// in a message. On a refusal error is set, and the tokens read so far are not to be used.
Lexed lex(std::string_view text)
{
    Lexed out;
    std::size_t at = 1; // the character of text[i]
    const auto fail = [&out](std::size_t where, std::string message) {
        out.error = std::move(message) + " (символ " + std::to_string(where) + ").";
        out.errorAt = where;
        return out;
    };
    // Bad bytes first, wherever they are (in quotes too): every message
    // quotes the text, and a message is UTF-8.
    for (std::size_t i = 0, where = 1; i < text.size(); ++where) {
        const platform::Utf8Char u = platform::decodeUtf8Char(text.substr(i));
        if (!u.valid)
            return fail(where, "Байт, который не читается как UTF-8");
        i += u.size;
    }
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const platform::Utf8Char u = platform::decodeUtf8Char(text.substr(i));
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            ++at;
            continue;
        }
        Token token;
        token.at = at;
        std::size_t size = 1;
        const auto two = [&](char second) { return i + 1 < text.size() && text[i + 1] == second; };
        const auto relation = [&](Relation r, std::size_t bytes) {
            token.kind = Kind::Relation;
            token.relation = r;
            size = bytes;
        };
        // Must come before the name branch: nameByte accepts the first byte of these signs, but
        // nameLength returns 0 for them, and a token of size 0 would keep the loop in place.
        if (u.code == U'≤') {
            relation(Relation::LessOrEqual, u.size);
        } else if (u.code == U'≥') {
            relation(Relation::GreaterOrEqual, u.size);
        } else if (u.code == U'≠') {
            relation(Relation::NotEqual, u.size);
        } else if (c == '<') {
            if (two('='))
                relation(Relation::LessOrEqual, 2);
            else if (two('>'))
                relation(Relation::NotEqual, 2);
            else
                relation(Relation::Less, 1);
        } else if (c == '>') {
            if (two('='))
                relation(Relation::GreaterOrEqual, 2);
            else
                relation(Relation::Greater, 1);
        } else if (c == '=') {
            relation(Relation::Equal, two('=') ? 2 : 1);
        } else if (c == '!') {
            if (two('='))
                relation(Relation::NotEqual, 2);
            else
                token.kind = Kind::Not;
        } else if (c == '&' && two('&')) {
            token.kind = Kind::And;
            size = 2;
        } else if (c == '|' && two('|')) {
            token.kind = Kind::Or;
            size = 2;
        } else if (c == '+') {
            token.kind = Kind::Plus;
        } else if (c == '-') {
            token.kind = Kind::Minus;
        } else if (c == '*') {
            token.kind = Kind::Star;
        } else if (c == '(') {
            token.kind = Kind::Open;
        } else if (c == ')') {
            token.kind = Kind::Close;
        } else if (c == ',') {
            token.kind = Kind::Comma;
        } else if (c == '"') {
            // There is no escape, so the next quote closes the name. A search by bytes is enough,
            // because in UTF-8 a quote byte cannot occur inside a longer character.
            const std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos)
                return fail(at, "Кавычка не закрыта");
            token.kind = Kind::Quoted;
            token.text = text.substr(i + 1, close - i - 1);
            size = close + 1 - i;
        } else if (c >= '0' && c <= '9') {
            // Takes letters and dots along with the digits, so «12abc» or «1.5» is refused whole
            // rather than split into a number and a name.
            size = nameLength(text.substr(i));
            token.text = text.substr(i, size);
            if (token.text.find_first_not_of("0123456789") != std::string_view::npos)
                return fail(at, "«" + std::string(token.text) +
                                    "» — не число и не имя: имя, которое начинается с цифры, "
                                    "пишется в кавычках");
            // 2^53 is 9007199254740992, 16 digits. The length is tested first, so stoll gets at
            // most 16 digits and cannot throw for range. Leading zeros count too: seventeen digits
            // are refused whatever their value.
            if (token.text.size() > 16 || std::stoll(std::string(token.text)) > Largest)
                return fail(at, "Число " + std::string(token.text) + " слишком велико");
            token.kind = Kind::Number;
            token.number = std::stoll(std::string(token.text));
        } else if (nameByte(c)) {
            size = nameLength(text.substr(i));
            token.text = text.substr(i, size);
            token.kind = keyword(token.text).value_or(Kind::Name);
        } else {
            return fail(at, "Непонятный знак «" + std::string(text.substr(i, u.size)) + "»");
        }
        if (token.kind != Kind::Quoted && token.kind != Kind::Number && token.kind != Kind::Name)
            token.text = text.substr(i, size);
        out.tokens.push_back(token);
        // Characters, not bytes, for the messages.
        for (std::size_t k = i; k < i + size; ++k)
            if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80)
                ++at;
        i += size;
    }
    Token end;
    end.at = at;
    out.tokens.push_back(end);
    out.length = at - 1;
    return out;
}

// A recursive descent with one method per grammar rule, from condition down to factor. The methods
// share the cursor m_at: on success it stands after what was read; on false it may stand anywhere,
// and out may be half filled. Failures are gathered by failAt and told only if the whole parse
// fails.
class Parser
{
public:
    Parser(const Lexed& lexed, const NetNames& names)
        : m_tokens(lexed.tokens), m_places(names.placeNames, names.placeIds, 'P'),
          m_transitions(names.transitionNames, names.transitionIds, 'T')
    {}

    ParsedCondition parse()
    {
        ParsedCondition result;
        if (m_tokens.size() == 1) {
            result.error = "Условие пусто: напишите, какую разметку найти, например "
                           "«P1 + P3 >= 2 and not fireable(4)».";
            result.errorAt = 1;
            return result;
        }
        if (condition(result.condition, 0)) {
            // m_error may still hold the message of a reading that was given up, so a success
            // returns before it is copied.
            if (peek().kind == Kind::End)
                return result;
            expected("ожидались", "Ожидались", "and, or или конец условия");
        }
        result.condition = {};
        result.error = m_error;
        result.errorAt = m_errorAt;
        return result;
    }

private:
    // No bounds test is needed: End is the last token, and no method steps over it.
    const Token& peek() const { return m_tokens[m_at]; }
    const Token& take() { return m_tokens[m_at++]; }
    bool accept(Kind kind)
    {
        if (peek().kind != kind)
            return false;
        ++m_at;
        return true;
    }

    // The furthest failure is the one told.
    bool failAt(std::size_t token, std::string message)
    {
        // On a tie the later message wins. In «(P1 >= 1» the condition reading misses its bracket
        // at token 4, the end; the sum reading then stops at token 2, the >=, and does not replace
        // that message.
        if (m_error.empty() || token >= m_errorToken) {
            m_errorToken = token;
            m_error = std::move(message);
            m_errorAt = m_tokens[token].at;
        }
        return false;
    }
    bool expected(const char* verb, const char* Verb, const std::string& what)
    {
        const Token& here = peek();
        if (here.kind == Kind::End)
            return failAt(m_at, std::string("Условие обрывается: ") + verb + " " + what + ".");
        const std::string written = here.kind == Kind::Quoted ? "\"" + std::string(here.text) + "\""
                                                              : std::string(here.text);
        return failAt(m_at, std::string(Verb) + " " + what + ", а написано «" + written +
                                "» (символ " + std::to_string(here.at) + ").");
    }
    bool tooDeep()
    {
        return failAt(m_at, "Условие вложено глубже " + std::to_string(DepthLimit) +
                                " уровней (символ " + std::to_string(peek().at) + ").");
    }

    // Wraps in Or only when an or follows, so a lone operand keeps its own kind. «true or false or
    // deadlock» gives one node with three operands, not a nested pair.
    bool condition(Condition& out, int depth)
    {
        if (depth > DepthLimit)
            return tooDeep();
        if (!conjunction(out, depth))
            return false;
        if (peek().kind != Kind::Or)
            return true;
        Condition any;
        any.kind = Condition::Kind::Or;
        any.operands.push_back(std::move(out));
        while (accept(Kind::Or)) {
            any.operands.emplace_back();
            if (!conjunction(any.operands.back(), depth))
                return false;
        }
        out = std::move(any);
        return true;
    }

    // Reads each operand of or, so and binds tighter: «true or false and deadlock» is Or(True,
    // And(False, Deadlock)). The depth is passed on unchanged, as a long chain is not nesting.
    bool conjunction(Condition& out, int depth)
    {
        if (!negation(out, depth))
            return false;
        if (peek().kind != Kind::And)
            return true;
        Condition all;
        all.kind = Condition::Kind::And;
        all.operands.push_back(std::move(out));
        while (accept(Kind::And)) {
            all.operands.emplace_back();
            if (!negation(all.operands.back(), depth))
                return false;
        }
        out = std::move(all);
        return true;
    }

    // A not covers just the next not, bracket or atom: «not P1 >= 1 and deadlock» is
    // And(Not(Compare), Deadlock). Each not adds a level, since a row of them recurses without any
    // bracket.
    bool negation(Condition& out, int depth)
    {
        if (depth > DepthLimit)
            return tooDeep();
        if (accept(Kind::Not)) {
            out = {};
            out.kind = Condition::Kind::Not;
            out.operands.emplace_back();
            return negation(out.operands.back(), depth + 1);
        }
        if (peek().kind == Kind::Open) {
            // The place to come back to. In «(P1 + P2) >= 2» the condition reading wants a
            // relation at the closing bracket and fails; the cursor returns here, and atom reads
            // the bracket as part of a sum. A sum does not try the condition reading again, so the
            // work does not double with every level.
            const std::size_t start = m_at;
            ++m_at;
            Condition inner;
            if (condition(inner, depth + 1)) {
                if (accept(Kind::Close)) {
                    const Kind next = peek().kind;
                    // None of these may follow a whole condition, so the sum reading is left to
                    // give the refusal: in «(P1 >= 1) + 2» it stops at the >=, character 5, where
                    // it wanted the closing bracket.
                    if (next != Kind::Relation && next != Kind::Plus && next != Kind::Minus &&
                        next != Kind::Star) {
                        out = std::move(inner);
                        return true;
                    }
                } else {
                    expected("ожидалась", "Ожидалась",
                             "«)», закрывающая скобку из символа " +
                                 std::to_string(m_tokens[start].at));
                }
            }
            // Not a condition in brackets: perhaps a sum in them.
            m_at = start;
        }
        return atom(out, depth);
    }

    bool atom(Condition& out, int depth)
    {
        out = {};
        switch (peek().kind) {
        case Kind::True:
            ++m_at;
            out.kind = Condition::Kind::True;
            return true;
        case Kind::False:
            ++m_at;
            out.kind = Condition::Kind::False;
            return true;
        case Kind::Deadlock:
            ++m_at;
            out.kind = Condition::Kind::Deadlock;
            return true;
        case Kind::Fireable:
            return fireable(out);
        case Kind::Number:
        case Kind::Name:
        case Kind::Quoted:
        case Kind::Minus:
        case Kind::Open:
            return comparison(out, depth);
        default:
            return expected("ожидалось", "Ожидалось",
                            "условие: сравнение вроде «P1 >= 1», fireable(…), deadlock, true "
                            "или false");
        }
    }

    // The list needs at least one transition: «fireable()» is refused by transition(). Repeats are
    // dropped and the written order is kept, so «fireable(4, 2, 4)» gives indices 3 and 1.
    bool fireable(Condition& out)
    {
        const Token& word = take();
        out.kind = Condition::Kind::Fireable;
        if (!accept(Kind::Open))
            return expected("ожидалась", "Ожидалась",
                            "«(» после " + std::string(word.text) + ": " + std::string(word.text) +
                                "(номер, имя или id перехода)");
        const std::size_t open = m_at - 1;
        do {
            std::int32_t t = -1;
            if (!transition(t))
                return false;
            if (std::find(out.transitions.begin(), out.transitions.end(), t) ==
                out.transitions.end())
                out.transitions.push_back(t);
        } while (accept(Kind::Comma));
        if (!accept(Kind::Close))
            return expected("ожидалась", "Ожидалась",
                            "«,» или «)», закрывающая скобку из символа " +
                                std::to_string(m_tokens[open].at));
        return true;
    }

    bool transition(std::int32_t& t)
    {
        const Token& token = peek();
        if (token.kind == Kind::Number) {
            // Numbers are written from 1, indices count from 0. The range is tested before the
            // narrowing cast, and 0 is refused. A quoted "4" does not come here: it is searched
            // for as a name.
            if (token.number < 1 || std::uint64_t(token.number) > m_transitions.count())
                return failAt(m_at, "Нет перехода с номером " + std::string(token.text) +
                                        ": переходы в сети от 1 до " +
                                        std::to_string(m_transitions.count()) + " (символ " +
                                        std::to_string(token.at) + ").");
            t = std::int32_t(token.number - 1);
            ++m_at;
            return true;
        }
        if (token.kind != Kind::Name && token.kind != Kind::Quoted)
            return expected("ожидался", "Ожидался", "переход: его номер, имя или id");
        const NameIndex::Found found = m_transitions.find(token.text, token.kind == Kind::Name);
        if (found.index < 0)
            return unknown(token, found, "перехода", "переходов", 'T');
        t = found.index;
        ++m_at;
        return true;
    }

    // Tells a missing name from one that several share. At most five bearers are listed, numbered
    // from 1: indices 2 and 6 with the letter P appear as P3, P7. The cursor stays on the name, so
    // the refusal points at it.
    bool unknown(const Token& token, const NameIndex::Found& found, const char* one,
                 const char* many, char letter)
    {
        const std::string where = " (символ " + std::to_string(token.at) + ")";
        if (found.several.empty())
            return failAt(m_at, std::string("Нет ") + one + " «" + std::string(token.text) + "»" +
                                    where + ".");
        std::string numbers;
        for (std::size_t k = 0; k < found.several.size() && k < 5; ++k)
            numbers +=
                (k ? ", " : "") + std::string(1, letter) + std::to_string(found.several[k] + 1);
        if (found.several.size() > 5)
            numbers += ", …";
        return failAt(m_at, "Имя «" + std::string(token.text) + "» носят несколько " + many + " (" +
                                numbers + ")" + where + ": назовите нужный по id или номеру.");
    }

    // Moves everything to the left, leaving one linear form compared with 0: «2 * P1 + 1 >= P2 +
    // 3» becomes 2·P1 − P2 − 2 >= 0. One relation is read; in «1 < P1 < 3» the second is left for
    // the caller to refuse.
    bool comparison(Condition& out, int depth)
    {
        Linear left, right;
        if (!sum(left, depth))
            return false;
        if (peek().kind != Kind::Relation)
            return expected("ожидался", "Ожидался", "знак сравнения (<, <=, =, !=, >=, >)");
        out.kind = Condition::Kind::Compare;
        out.relation = take().relation;
        if (!sum(right, depth))
            return false;
        // left - right relation 0
        for (Linear::Term& term : right.terms)
            term.coefficient = -term.coefficient;
        left.constant -= right.constant;
        left.terms.insert(left.terms.end(), right.terms.begin(), right.terms.end());
        if (!tidy(left))
            return false;
        out.linear = std::move(left);
        return true;
    }

    // Terms of one place are added; zero terms go.
    bool tidy(Linear& linear)
    {
        if (std::abs(linear.constant) > Largest || !mergeTerms(linear, Largest))
            return tooLarge();
        return true;
    }

    bool tooLarge()
    {
        return failAt(m_at, "Числа в сравнении слишком велики: множители и суммы чисел до 2^53 "
                            "(символ " +
                                std::to_string(peek().at) + ").");
    }

    // Adds each term to out with its sign. A minus may lead a sum but not follow another sign: «P1
    // - -2» is refused, «P1 - (-2)» is read.
    bool sum(Linear& out, int depth)
    {
        if (depth > DepthLimit)
            return tooDeep();
        std::int64_t sign = accept(Kind::Minus) ? -1 : 1;
        for (;;) {
            if (!term(out, sign, depth))
                return false;
            if (accept(Kind::Plus))
                sign = 1;
            else if (accept(Kind::Minus))
                sign = -1;
            else
                return true;
        }
    }

    // Reads a lone number, or a factor with multipliers on either side: «2 * (P1 + 3) * 4» has
    // times 8 and piece P1 + 3, so 8·P1 + 24 is added. «2 * 3» is refused, since factor() takes no
    // number.
    bool term(Linear& out, std::int64_t sign, int depth)
    {
        std::int64_t times = sign;
        if (peek().kind == Kind::Number) {
            const std::int64_t value = take().number;
            if (!accept(Kind::Star)) {
                out.constant += sign * value;
                return std::abs(out.constant) <= Largest || tooLarge();
            }
            times *= value;
        }
        Linear piece;
        if (!factor(piece, depth))
            return false;
        while (accept(Kind::Star)) {
            if (peek().kind != Kind::Number)
                return expected("ожидалось", "Ожидалось", "число после «*»");
            const std::int64_t value = take().number;
            // Tested by division before multiplying, so the product cannot overflow. Zero is let
            // through, as it cannot be a divisor.
            if (value != 0 && std::abs(times) > Largest / value)
                return tooLarge();
            times *= value;
        }
        return add(out, piece, times);
    }

    // out += times · piece, within the limits.
    bool add(Linear& out, const Linear& piece, std::int64_t times)
    {
        // The largest value that can be multiplied by times without passing 2^53: for times = 3 it
        // is 3002399751580330. With times 0 the divisor is taken as 1; the products are zero, and
        // mergeTerms later drops the terms.
        const std::int64_t most = Largest / std::max<std::int64_t>(1, std::abs(times));
        for (const Linear::Term& term : piece.terms) {
            if (std::abs(term.coefficient) > most)
                return tooLarge();
            out.terms.push_back({term.place, term.coefficient * times});
        }
        if (std::abs(piece.constant) > most)
            return tooLarge();
        out.constant += piece.constant * times;
        return std::abs(out.constant) <= Largest || tooLarge();
    }

    // out must come in empty, because term() scales all of it. A place therefore enters with
    // coefficient 1, and its sign and multipliers are applied afterwards.
    bool factor(Linear& out, int depth)
    {
        const Token& token = peek();
        if (token.kind == Kind::Open) {
            const std::size_t open = m_at++;
            if (!sum(out, depth + 1))
                return false;
            if (!accept(Kind::Close))
                return expected("ожидалась", "Ожидалась",
                                "«)», закрывающая скобку из символа " +
                                    std::to_string(m_tokens[open].at));
            return true;
        }
        if (token.kind != Kind::Name && token.kind != Kind::Quoted)
            return expected("ожидалось", "Ожидалось",
                            "число или позиция (её имя, id или P<номер>)");
        const NameIndex::Found found = m_places.find(token.text, token.kind == Kind::Name);
        if (found.index < 0)
            return unknown(token, found, "позиции", "позиций", 'P');
        ++m_at;
        out.terms.push_back({found.index, 1});
        return true;
    }

    const std::vector<Token>& m_tokens;
    std::size_t m_at = 0;
    NameIndex m_places, m_transitions;
    std::string m_error;
    // m_errorToken counts tokens and decides which failure is furthest; m_errorAt is the character
    // given to the caller.
    std::size_t m_errorToken = 0, m_errorAt = 0;
};

// Reads each node's fields whatever its kind: a parsed node has terms only as a Compare and
// transitions only as a Fireable. An index may be listed twice here. Deadlock depends on every
// transition, so it sets a flag instead of listing them.
void collect(const Condition& c, Visible& visible)
{
    for (const Condition& operand : c.operands)
        collect(operand, visible);
    for (const Linear::Term& term : c.linear.terms)
        visible.places.push_back(term.place);
    visible.transitions.insert(visible.transitions.end(), c.transitions.begin(),
                               c.transitions.end());
    if (c.kind == Condition::Kind::Deadlock)
        visible.allTransitions = true;
}

void sortUnique(std::vector<std::int32_t>& list)
{
    // unique drops only equal neighbours, so the sort must come first.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

} // namespace

// Works on a copy, so on false linear is unchanged. 2·P1 + P3 − 2·P1 sorts to P1, P1, P3, folds to
// 0·P1 + P3 and leaves P3.
bool mergeTerms(Linear& linear, std::int64_t largest)
{
    std::vector<Linear::Term> merged = linear.terms;
    std::stable_sort(
        merged.begin(), merged.end(),
        [](const Linear::Term& a, const Linear::Term& b) { return a.place < b.place; });
    std::size_t kept = 0;
    // Folds in place: kept never passes the term being read, so nothing unread is overwritten.
    for (const Linear::Term& term : merged) {
        if (kept > 0 && merged[kept - 1].place == term.place)
            merged[kept - 1].coefficient += term.coefficient;
        else
            merged[kept++] = term;
        // Tested after every addition, so with a limit like 2^53 a running total stays far from
        // 64-bit overflow. A total that passes the limit midway is refused even if later terms
        // would bring it back.
        if (std::abs(merged[kept - 1].coefficient) > largest)
            return false;
    }
    merged.resize(kept);
    std::erase_if(merged, [](const Linear::Term& term) { return term.coefficient == 0; });
    linear.terms = std::move(merged);
    return true;
}

// The parser refers to the tokens in lexed, so lexed must live as long as it does. The condition
// keeps indices and the refusal its own string, so text need only last through the call.
ParsedCondition parseCondition(std::string_view text, const NetNames& names)
{
    const Lexed lexed = lex(text);
    if (!lexed.error.empty()) {
        ParsedCondition result;
        result.error = lexed.error;
        result.errorAt = lexed.errorAt;
        return result;
    }
    Parser parser(lexed, names);
    return parser.parse();
}

// Gives indices from 0, ascending and without repeats. The flag does not replace the list:
// «deadlock or fireable(4)» sets allTransitions and still lists 3.
Visible visibleOf(const Condition& condition)
{
    Visible visible;
    collect(condition, visible);
    sortUnique(visible.places);
    sortUnique(visible.transitions);
    return visible;
}

} // namespace petri::query
