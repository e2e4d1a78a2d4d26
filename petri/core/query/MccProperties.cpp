// The contest's property files: a <property-set> of <property>, each with its
// <id> and one <formula>. The files are small beside the model, so libxml2's
// tree is read whole; as for PNML, no DTD, no entity, no network.

#include "petri/core/query/Query.h"

#include "petri/core/LibxmlQuiet.h"
#include "petri/core/query/NameIndex.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace petri::query {

namespace {

// Used only in the message about a wrong root element. Elements are matched by local name alone,
// so the namespace is not compared.
constexpr const char* MccNamespace = "http://mcc.lip6.fr/";
// Deeper formulas than any the contest writes; the limit keeps the
// recursion short.
constexpr int DepthLimit = 200;

std::string nameOf(const xmlNode* node)
{
    return reinterpret_cast<const char*>(node->name);
}

// A null node is simply not a match, which lets the root element be tested without a separate
// check when the document has none.
bool named(const xmlNode* node, const char* name)
{
    return node != nullptr && node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Child elements in document order, leaving out the whitespace and comments between them, so that
// callers can count operands. The pointers belong to the tree and are valid only while the
// document lives.
std::vector<const xmlNode*> elements(const xmlNode* node)
{
    std::vector<const xmlNode*> out;
    for (const xmlNode* c = node->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            out.push_back(c);
    return out;
}

// Joins the node's own text and CDATA pieces, since a comment or a CDATA section splits the text
// into several nodes, then trims both ends. Text inside child elements is not collected. For " p1
// " first is 1 and the last kept character is at 2, so two characters remain; blank text gives an
// empty string.
std::string textOf(const xmlNode* node)
{
    std::string text;
    for (const xmlNode* c = node->children; c != nullptr; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            text += reinterpret_cast<const char*>(c->content);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

std::string lineOf(const xmlNode* node)
{
    // A node without a known line yields no suffix, so the messages can append this
    // unconditionally.
    const long line = xmlGetLineNo(node);
    return line > 0 ? " (строка " + std::to_string(line) + ")" : std::string();
}

// Turns one property element after another into a Question. The methods descend the tree
// recursively and return false on the first problem, with the message left in error; the output
// may then be half filled and must be dropped. One Reader serves the whole file, so the name
// indexes are built once.
class Reader
{
public:
    explicit Reader(const NetNames& names)
        : m_places(names.placeNames, names.placeIds, 'P'),
          m_transitions(names.transitionNames, names.transitionIds, 'T')
    {}

    // Finds id and formula in whatever order they stand (a repeated one replaces the earlier),
    // then chooses the kind of question from the formula's single top element.
    bool property(const xmlNode* node, Question& out)
    {
        const xmlNode* formula = nullptr;
        for (const xmlNode* c : elements(node)) {
            if (named(c, "id"))
                out.id = textOf(c);
            else if (named(c, "formula"))
                formula = c;
        }
        if (out.id.empty())
            return fail("У свойства нет идентификатора <id>" + lineOf(node) + ".");
        // Kept for the messages of the nested methods, which do not receive the question. It has
        // to be set before any of them is called.
        m_property = out.id;
        const std::vector<const xmlNode*> parts =
            formula ? elements(formula) : std::vector<const xmlNode*>{};
        if (parts.size() != 1)
            return fail("В свойстве «" + out.id + "» нужна одна формула <formula>" + lineOf(node) +
                        ".");
        const xmlNode* top = parts[0];
        if (named(top, "place-bound")) {
            out.kind = Question::Kind::Bound;
            return placeList(top, out.places);
        }
        // Two pairs are accepted: exists-path with finally (EF) and all-paths with globally (AG).
        // A mixed pair such as exists-path with globally is another kind of question and is
        // refused below.
        const bool exists = named(top, "exists-path");
        if (!exists && !named(top, "all-paths"))
            return unexpected(top, "exists-path, all-paths или place-bound");
        const std::vector<const xmlNode*> inner = elements(top);
        const char* temporal = exists ? "finally" : "globally";
        if (inner.size() != 1 || !named(inner[0], temporal))
            return fail("В свойстве «" + out.id + "» после <" + nameOf(top) + "> ожидался <" +
                        temporal + ">" + lineOf(top) +
                        ": читаются только вопросы о достижимости (EF, AG).");
        out.kind = exists ? Question::Kind::Reachable : Question::Kind::Invariant;
        return single(inner[0], out.condition, 0);
    }

    std::string error;

private:
    // Keeps the first message and returns false, so callers can report and leave in one statement,
    // and an outer level cannot overwrite the more precise inner message.
    bool fail(std::string message)
    {
        if (error.empty())
            error = std::move(message);
        return false;
    }

    bool unexpected(const xmlNode* node, const char* wanted)
    {
        return fail("В свойстве «" + m_property + "» элемент <" + nameOf(node) + ">" +
                    lineOf(node) + " там, где нужно " + wanted + ".");
    }

    // The one condition inside node.
    bool single(const xmlNode* node, Condition& out, int depth)
    {
        const std::vector<const xmlNode*> inner = elements(node);
        if (inner.size() != 1)
            return fail("В свойстве «" + m_property + "» внутри <" + nameOf(node) + ">" +
                        lineOf(node) + " нужно одно условие, а их " + std::to_string(inner.size()) +
                        ".");
        return condition(inner[0], out, depth + 1);
    }

    // Each nested condition adds one to depth: operands pass depth + 1 here, while a negation
    // passes depth unchanged because single adds the one. The formula's outermost condition has
    // depth 1, so 200 levels are read and the 201st is refused.
    bool condition(const xmlNode* node, Condition& out, int depth)
    {
        if (depth > DepthLimit)
            return fail("В свойстве «" + m_property + "» формула вложена глубже " +
                        std::to_string(DepthLimit) + " уровней" + lineOf(node) + ".");
        out = {};
        const bool all = named(node, "conjunction");
        if (all || named(node, "disjunction")) {
            out.kind = all ? Condition::Kind::And : Condition::Kind::Or;
            for (const xmlNode* c : elements(node)) {
                // The operand is built in place. The reference handed down stays valid because
                // this vector grows again only after the recursive call has returned. With no
                // operands at all, holds() finds a conjunction true and a disjunction false.
                out.operands.emplace_back();
                if (!condition(c, out.operands.back(), depth + 1))
                    return false;
            }
            return true;
        }
        if (named(node, "negation")) {
            out.kind = Condition::Kind::Not;
            out.operands.emplace_back();
            return single(node, out.operands.back(), depth);
        }
        if (named(node, "true") || named(node, "false")) {
            out.kind = named(node, "true") ? Condition::Kind::True : Condition::Kind::False;
            return true;
        }
        if (named(node, "deadlock")) {
            out.kind = Condition::Kind::Deadlock;
            return true;
        }
        if (named(node, "is-fireable")) {
            out.kind = Condition::Kind::Fireable;
            for (const xmlNode* c : elements(node)) {
                if (!named(c, "transition"))
                    return unexpected(c, "<transition>");
                const std::string id = textOf(c);
                // With bare false the text must be an id or a name; "T3" is not taken as the third
                // transition. A name that several transitions share also leaves index below 0 and
                // stops the reading.
                const NameIndex::Found found = m_transitions.find(id, false);
                if (found.index < 0)
                    return fail("В свойстве «" + m_property + "» нет в сети перехода «" + id + "»" +
                                lineOf(c) + ".");
                // Repeats are dropped while the file's order is kept. An empty list is accepted,
                // and holds() then finds the condition false.
                if (std::find(out.transitions.begin(), out.transitions.end(), found.index) ==
                    out.transitions.end())
                    out.transitions.push_back(found.index);
            }
            return true;
        }
        if (named(node, "integer-le")) {
            const std::vector<const xmlNode*> sides = elements(node);
            if (sides.size() != 2)
                return fail("В свойстве «" + m_property + "» у <integer-le>" + lineOf(node) +
                            " должно быть два числа, а их " + std::to_string(sides.size()) + ".");
            Linear left, right;
            // Both sides are gathered in left, the second with its sign reversed, so a <= b
            // becomes a - b <= 0. For places 2 and 5 against the constant 3 this gives p2 + p5 - 3
            // <= 0: a marking with 1 and 2 tokens yields 0 and satisfies it, one with 2 and 2
            // yields 1 and does not. A place on both sides cancels when the terms are merged.
            if (!expression(sides[0], left, 1) || !expression(sides[1], left, -1))
                return false;
            out.kind = Condition::Kind::Compare;
            out.relation = Relation::LessOrEqual;
            // A side is one constant of at most 15 digits or one set of
            // places, so no sum comes near the limit.
            mergeTerms(left, INT64_MAX);
            out.linear = std::move(left);
            return true;
        }
        return unexpected(node, "условие (conjunction, disjunction, negation, integer-le, "
                                "is-fireable)");
    }

    // sign · the expression, added to out.
    bool expression(const xmlNode* node, Linear& out, std::int64_t sign)
    {
        if (named(node, "integer-constant")) {
            const std::string text = textOf(node);
            // Digits only: a sign, an inner space or empty text is refused. The limit of 15 digits
            // also means that stoll below cannot overflow or throw.
            const bool digits = !text.empty() && text.size() <= 15 &&
                                text.find_first_not_of("0123456789") == std::string::npos;
            if (!digits)
                return fail("В свойстве «" + m_property + "» число «" + text + "»" + lineOf(node) +
                            " не читается: нужно целое от 0.");
            out.constant += sign * std::stoll(text);
            return true;
        }
        if (named(node, "tokens-count")) {
            std::vector<std::int32_t> places;
            if (!placeList(node, places))
                return false;
            for (const std::int32_t p : places)
                out.terms.push_back({p, sign});
            return true;
        }
        return unexpected(node, "integer-constant или tokens-count");
    }

    // A set of places: each counted once.
    bool placeList(const xmlNode* node, std::vector<std::int32_t>& places)
    {
        for (const xmlNode* c : elements(node)) {
            if (!named(c, "place"))
                return unexpected(c, "<place>");
            const std::string id = textOf(c);
            const NameIndex::Found found = m_places.find(id, false);
            if (found.index < 0)
                return fail("В свойстве «" + m_property + "» нет в сети позиции «" + id + "»" +
                            lineOf(c) + ".");
            places.push_back(found.index);
        }
        // Sorting brings equal numbers together for unique to drop: 4, 1, 4 becomes 1, 4. Without
        // this a place listed twice would have its tokens counted twice.
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
        return true;
    }

    NameIndex m_places, m_transitions;
    std::string m_property;
};

struct ParserFree
{
    void operator()(xmlParserCtxtPtr parser) const { xmlFreeParserCtxt(parser); }
};
struct DocFree
{
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

// Runs when the parser meets a DOCTYPE. It raises the flag that readMccProperties left in _private
// and stops the parse there.
void stopAtDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    *static_cast<bool*>(parser->_private) = true;
    xmlStopParser(parser);
}

} // namespace

MccProperties readMccProperties(std::string_view bytes, const NetNames& names)
{
    MccProperties result;
    // The parser takes the length as an int, so a larger size would be cut by the cast below.
    if (bytes.size() > std::size_t(std::numeric_limits<int>::max())) {
        result.error = "Файл свойств слишком велик.";
        return result;
    }
    const QuietLibxml quiet;
    std::unique_ptr<xmlParserCtxt, ParserFree> parser(
        xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())));
    if (!parser) {
        result.error = "Не хватило памяти для разбора XML.";
        return result;
    }
    // The handler writes here through _private, so the flag must outlive the parse.
    bool doctype = false;
    parser->_private = &doctype;
    // XML_PARSE_BIG_LINES keeps line numbers above 65535 usable in the messages.
    xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                        XML_PARSE_BIG_LINES);
    parser->sax->internalSubset = stopAtDoctype;
    parser->sax->serror = ignoreXmlError;
    xmlParseDocument(parser.get());
    // Freeing a parser context does not free its document, so the tree gets an owner of its own,
    // even after a failed parse.
    std::unique_ptr<xmlDoc, DocFree> doc(parser->myDoc);
    parser->myDoc = nullptr;
    // Tested before well-formedness, so that a parse stopped by the handler is reported for its
    // DOCTYPE and not as broken XML.
    if (doctype) {
        result.error = "В файле свойств есть объявление <!DOCTYPE>: такие файлы не читаются.";
        return result;
    }
    if (!parser->wellFormed || !doc) {
        const xmlError& e = parser->lastError;
        result.error =
            "Файл свойств не является правильным XML" +
            (e.line > 0 ? ": ошибка в строке " + std::to_string(e.line) : std::string()) + ".";
        return result;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!named(root, "property-set")) {
        result.error = "Это не файл свойств конкурса: корневой элемент — «" +
                       std::string(root ? nameOf(root) : "") + "», а нужен <property-set> (" +
                       MccNamespace + ").";
        return result;
    }
    Reader reader(names);
    for (const xmlNode* c : elements(root)) {
        if (!named(c, "property"))
            continue;
        Question question;
        if (!reader.property(c, question)) {
            result.error = reader.error;
            // All or nothing: one unreadable property discards the questions already read, so a
            // caller never gets part of a file.
            result.questions.clear();
            return result;
        }
        result.questions.push_back(std::move(question));
    }
    return result;
}

} // namespace petri::query
