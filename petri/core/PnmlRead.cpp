#include "petri/core/Pnml.h"

#include "petri/core/DescriptionWriter.h"
#include "platform/core/Text.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

namespace petri {

namespace {

constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();

using platform::counted;

// "2 позиций и 1 перехода", as after "из".
std::string netSize(std::int64_t places, std::int64_t transitions)
{
    return counted(std::uint64_t(places), "позиции", "позиций", "позиций") + " и " +
           counted(std::uint64_t(transitions), "перехода", "переходов", "переходов");
}

std::string bytesText(std::uint64_t n)
{
    return counted(n, "байт", "байта", "байт");
}

std::string quoted(std::string_view text)
{
    return "«" + std::string(text) + "»";
}

std::string lineOf(const xmlNode* node)
{
    const long line = xmlGetLineNo(node);
    return line > 0 ? " (строка " + std::to_string(line) + ")" : std::string();
}

bool named(const xmlNode* node, const char* name)
{
    if (node == nullptr || node->type != XML_ELEMENT_NODE ||
        std::strcmp(reinterpret_cast<const char*>(node->name), name) != 0)
        return false;
    // Files without the namespace (PIPE writes them) are read as well.
    return node->ns == nullptr || node->ns->href == nullptr ||
           std::strcmp(reinterpret_cast<const char*>(node->ns->href), PnmlNamespace) == 0;
}

std::optional<std::string> attribute(const xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

const xmlNode* child(const xmlNode* node, const char* name)
{
    for (const xmlNode* c = node->children; c != nullptr; c = c->next) {
        if (named(c, name))
            return c;
    }
    return nullptr;
}

// The element's own character data (no entity is ever expanded: the file has
// no DTD to declare one).
std::string textOf(const xmlNode* node)
{
    std::string text;
    for (const xmlNode* c = node->children; c != nullptr; c = c->next) {
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            text += reinterpret_cast<const char*>(c->content);
    }
    return text;
}

std::string trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// A label's value: the standard <text>, or PIPE's <value>Default,N</value>.
std::optional<std::string> labelValue(const xmlNode* label)
{
    if (const xmlNode* text = child(label, "text"))
        return trimmed(textOf(text));
    if (const xmlNode* value = child(label, "value")) {
        std::string text = trimmed(textOf(value));
        const std::size_t comma = text.rfind(',');
        return trimmed(comma == std::string::npos ? text : text.substr(comma + 1));
    }
    return std::nullopt;
}

// A decimal natural number up to limit, or nothing.
std::optional<std::int64_t> natural(const std::string& text, std::int64_t limit)
{
    std::size_t at = text.size() > 0 && text[0] == '+' ? 1 : 0;
    if (at == text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9')
            return std::nullopt;
        value = value * 10 + (text[at] - '0');
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

enum class NodeKind
{
    Place,
    Transition,
    PlaceReference,
    TransitionReference
};

struct Node
{
    NodeKind kind = NodeKind::Place;
    int index = 0;   // places and transitions: their number - 1
    std::string ref; // references: the node referred to
    const xmlNode* element = nullptr;
    const Node* resolved = nullptr; // references: the place or transition, once found
};

// The arcs between one place and one transition. What the description can
// hold is decided by the pair, whatever the arcs' ids say.
struct ArcEntry
{
    std::int64_t in = 0, out = 0;
    std::int32_t inhibitor = 0;
    std::string inArc, inhibitorArc; // how the messages name the first of each
};

std::string arcName(const std::optional<std::string>& id, const xmlNode* arc)
{
    if (id && !id->empty())
        return quoted(*id);
    const long line = xmlGetLineNo(arc);
    return line > 0 ? "без id (строка " + std::to_string(line) + ")" : std::string("без id");
}

class NetReader
{
public:
    NetReader(std::int32_t nodeLimit) : m_nodeLimit(nodeLimit) {}
    bool read(const xmlNode* net);

    std::string error;
    std::vector<PnmlNode> places, transitions;
    std::vector<std::int32_t> marks;              // one per place
    std::map<std::pair<int, int>, ArcEntry> arcs; // (transition, place)

private:
    bool fail(std::string message)
    {
        if (error.empty())
            error = std::move(message);
        return false;
    }
    bool claimId(const xmlNode* element, bool required);
    bool visit(const xmlNode* container, int depth);
    bool addNode(const xmlNode* element, NodeKind kind);
    bool readPlace(const xmlNode* place);
    bool readTransition(const xmlNode* transition);
    bool readArc(const xmlNode* arc);
    const Node* resolve(const std::string& id, const xmlNode* from);
    const std::string& idOf(const Node& node) const;

    std::int32_t m_nodeLimit;
    std::unordered_map<std::string, Node> m_nodes;
    std::unordered_map<std::string, const xmlNode*> m_ids; // every id of the net
    std::vector<const xmlNode*> m_arcs;
};

// Ids name one object of the whole net, whatever kind it is.
bool NetReader::claimId(const xmlNode* element, bool required)
{
    const std::optional<std::string> id = attribute(element, "id");
    if (!id || id->empty()) {
        if (!required)
            return true;
        return fail("У элемента <" + std::string(reinterpret_cast<const char*>(element->name)) +
                    "> нет идентификатора id" + lineOf(element) + ".");
    }
    const auto [at, added] = m_ids.emplace(*id, element);
    if (!added) {
        const long first = xmlGetLineNo(at->second);
        return fail("Идентификатор " + quoted(*id) + " встречается дважды" + lineOf(element) +
                    (first > 0 ? ", впервые в строке " + std::to_string(first) : std::string()) +
                    ": у каждого элемента сети свой id.");
    }
    return true;
}

bool NetReader::read(const xmlNode* net)
{
    const std::optional<std::string> type = attribute(net, "type");
    if (!type)
        return fail("У сети нет атрибута type: неизвестно, какого она вида" + lineOf(net) + ".");
    const bool ptnet = *type == PtNetType || *type == "P/T net" ||
                       (type->size() > 6 && type->compare(type->size() - 6, 6, "/ptnet") == 0);
    if (!ptnet)
        return fail("Сеть вида " + quoted(*type) +
                    " не читается: в Korvala только сети «позиция — переход» (" +
                    std::string(PtNetType) + "), без цветов и типов фишек.");
    if (!claimId(net, false))
        return false;
    // PIPE puts the nodes straight into the net; the grammar puts them on pages.
    if (!visit(net, 0))
        return false;
    for (const xmlNode* arc : m_arcs) {
        if (!readArc(arc))
            return false;
    }
    return true;
}

bool NetReader::visit(const xmlNode* container, int depth)
{
    if (depth > 64)
        return fail("Страницы вложены глубже 64 уровней" + lineOf(container) + ".");
    for (const xmlNode* c = container->children; c != nullptr; c = c->next) {
        bool good = true;
        if (named(c, "place"))
            good = readPlace(c);
        else if (named(c, "transition"))
            good = readTransition(c);
        else if (named(c, "referencePlace"))
            good = addNode(c, NodeKind::PlaceReference);
        else if (named(c, "referenceTransition"))
            good = addNode(c, NodeKind::TransitionReference);
        else if (named(c, "arc")) {
            good = claimId(c, false);
            m_arcs.push_back(c);
        } else if (named(c, "page"))
            good = claimId(c, false) && visit(c, depth + 1);
        if (!good)
            return false;
    }
    return true;
}

std::string nameOf(const xmlNode* node)
{
    const xmlNode* name = child(node, "name");
    return name ? labelValue(name).value_or("") : std::string();
}

// <graphics><position x="…" y="…"/></graphics>, when both are decimals.
std::optional<PnmlPoint> positionOf(const xmlNode* node)
{
    const xmlNode* graphics = child(node, "graphics");
    const xmlNode* position = graphics ? child(graphics, "position") : nullptr;
    if (!position)
        return std::nullopt;
    const auto coordinate = [position](const char* name) -> std::optional<double> {
        const std::optional<std::string> text = attribute(position, name);
        if (!text)
            return std::nullopt;
        double value = 0;
        const char* end = text->data() + text->size();
        const auto [at, problem] = std::from_chars(text->data(), end, value);
        if (problem != std::errc() || at != end || !std::isfinite(value))
            return std::nullopt;
        return value;
    };
    const std::optional<double> x = coordinate("x"), y = coordinate("y");
    if (!x || !y)
        return std::nullopt;
    return PnmlPoint{*x, *y};
}

bool NetReader::addNode(const xmlNode* element, NodeKind kind)
{
    if (!claimId(element, true))
        return false;
    const std::string id = *attribute(element, "id");
    Node node;
    node.kind = kind;
    node.element = element;
    if (kind == NodeKind::PlaceReference || kind == NodeKind::TransitionReference) {
        const std::optional<std::string> ref = attribute(element, "ref");
        if (!ref)
            return fail("У ссылки " + quoted(id) + " нет атрибута ref" + lineOf(element) + ".");
        node.ref = *ref;
    } else if (kind == NodeKind::Place) {
        node.index = std::int32_t(places.size());
        places.push_back({id, nameOf(element), positionOf(element)});
    } else {
        node.index = std::int32_t(transitions.size());
        transitions.push_back({id, nameOf(element), positionOf(element)});
    }
    m_nodes.emplace(id, node);
    // Counted here, so numbers follow document order across all pages.
    const bool manyPlaces = std::int64_t(places.size()) > m_nodeLimit;
    if (manyPlaces || std::int64_t(transitions.size()) > m_nodeLimit)
        return fail("В файле больше " + std::to_string(m_nodeLimit) +
                    (manyPlaces ? " позиций" : " переходов") +
                    (m_nodeLimit == CountLimit ? ": описание такой сети не уместится в " +
                                                     std::to_string(DescriptionLimit) + " байт."
                                               : std::string(".")));
    return true;
}

bool NetReader::readPlace(const xmlNode* place)
{
    if (!addNode(place, NodeKind::Place))
        return false;
    const std::string id = places.back().id;
    for (const xmlNode* label = place->children; label != nullptr; label = label->next) {
        if (named(label, "type") || named(label, "hlinitialMarking"))
            return fail("Позиция " + quoted(id) + " цветная (метка <" +
                        reinterpret_cast<const char*>(label->name) + ">" + lineOf(label) +
                        "): в Korvala фишки без цветов.");
        if (named(label, "capacity")) {
            const std::optional<std::string> value = labelValue(label);
            // PIPE writes capacity 0 for "no limit".
            if (value && *value != "0")
                return fail("У позиции " + quoted(id) + " ёмкость " + *value + lineOf(label) +
                            ": в Korvala у позиций нет ёмкости.");
        }
    }
    marks.resize(places.size());
    const xmlNode* marking = child(place, "initialMarking");
    if (marking == nullptr)
        return true;
    const std::optional<std::string> value = labelValue(marking);
    const std::optional<std::int64_t> tokens = value ? natural(*value, Int32Max) : std::nullopt;
    if (!tokens)
        return fail("Начальная разметка позиции " + quoted(id) + " — " +
                    quoted(value.value_or("")) + lineOf(marking) +
                    ": нужно целое число от 0 до 2147483647.");
    marks.back() = static_cast<std::int32_t>(*tokens);
    return true;
}

bool NetReader::readTransition(const xmlNode* transition)
{
    if (!addNode(transition, NodeKind::Transition))
        return false;
    if (const xmlNode* guard = child(transition, "condition"))
        return fail("У перехода " + quoted(transitions.back().id) + " есть условие" +
                    lineOf(guard) + ": это сеть с цветами, в Korvala их нет.");
    return true;
}

const std::string& NetReader::idOf(const Node& node) const
{
    return node.kind == NodeKind::Place ? places[std::size_t(node.index)].id
                                        : transitions[std::size_t(node.index)].id;
}

const Node* NetReader::resolve(const std::string& id, const xmlNode* from)
{
    // Every reference walked is remembered with its end, so each chain is
    // walked once however many arcs use it.
    std::vector<Node*> walked;
    const Node* end = nullptr;
    std::string at = id;
    for (std::size_t step = 0; end == nullptr; ++step) {
        // More steps than nodes means a loop.
        if (step > m_nodes.size()) {
            fail("Ссылки на позиции или переходы замкнуты в круг (начиная с " + quoted(id) + ").");
            return nullptr;
        }
        const auto found = m_nodes.find(at);
        if (found == m_nodes.end()) {
            fail("Дуга или ссылка" + lineOf(from) + " ведёт к " + quoted(at) +
                 ", которого нет в файле.");
            return nullptr;
        }
        Node& node = found->second;
        if (node.kind == NodeKind::Place || node.kind == NodeKind::Transition) {
            end = &node;
            break;
        }
        if (node.resolved != nullptr) {
            end = node.resolved;
            break;
        }
        if (const auto next = m_nodes.find(node.ref); next != m_nodes.end()) {
            const bool wantPlace = node.kind == NodeKind::PlaceReference;
            const NodeKind kind = next->second.kind;
            const bool isPlace = kind == NodeKind::Place || kind == NodeKind::PlaceReference;
            if (isPlace != wantPlace) {
                fail("Ссылка " + quoted(at) + lineOf(node.element) + " указывает на " +
                     (wantPlace ? "переход" : "позицию") + " " + quoted(node.ref) + ".");
                return nullptr;
            }
        }
        walked.push_back(&node);
        at = node.ref;
    }
    for (Node* reference : walked)
        reference->resolved = end;
    return end;
}

bool NetReader::readArc(const xmlNode* arc)
{
    const std::optional<std::string> id = attribute(arc, "id");
    const std::string name = arcName(id, arc);
    // A name without an id already says where the arc is.
    const std::string at = id && !id->empty() ? lineOf(arc) : std::string();
    const std::optional<std::string> source = attribute(arc, "source");
    const std::optional<std::string> target = attribute(arc, "target");
    if (!source || !target)
        return fail("У дуги " + name + at + " нет атрибута source или target.");
    const Node* from = resolve(*source, arc);
    const Node* to = from ? resolve(*target, arc) : nullptr;
    if (to == nullptr)
        return false;
    if (from->kind == to->kind)
        return fail("Дуга " + name + at + " соединяет " +
                    (from->kind == NodeKind::Place ? "две позиции" : "два перехода") +
                    "; дуги бывают только между позицией и переходом.");

    if (child(arc, "hlinscription"))
        return fail("У дуги " + name + at +
                    " выражение над цветами (<hlinscription>): в Korvala цветов нет.");
    std::string kind = attribute(arc, "type").value_or("normal"); // TAPAAL's attribute
    if (const xmlNode* type = child(arc, "type"))
        kind = attribute(type, "value").value_or(labelValue(type).value_or(trimmed(textOf(type))));
    const bool inhibitor = kind == "inhibitor";
    if (!inhibitor && kind != "normal" && !kind.empty()) {
        const std::string what = kind == "read" || kind == "test" ? "проверочная (read arc)"
                                 : kind == "reset" ? "сбрасывающая (reset arc)"
                                                   : "вида " + quoted(kind);
        return fail("Дуга " + name + at + " " + what +
                    ": в Korvala есть только обычные и ингибиторные дуги.");
    }
    if (inhibitor && from->kind != NodeKind::Place)
        return fail("Ингибиторная дуга " + name + at +
                    " идёт от перехода к позиции; такая дуга может только входить в переход.");

    std::int64_t weight = 1;
    if (const xmlNode* inscription = child(arc, "inscription")) {
        const std::optional<std::string> value = labelValue(inscription);
        const std::optional<std::int64_t> w =
            value ? natural(*value, std::numeric_limits<std::int64_t>::max() / 10) : std::nullopt;
        if (w && *w > Int32Max && inhibitor)
            // The description's inhibitor entry -2^31 means "never open": the
            // opposite of what such a threshold means here.
            return fail("Порог ингибиторной дуги " + name + " — " + *value + lineOf(inscription) +
                        ": фишек в позиции не бывает больше 2147483647, так что эта дуга ничего "
                        "не запрещает, а в описании Korvala порог не больше 2147483647. "
                        "Удалите дугу или уменьшите порог.");
        if (!w || *w > Int32Max)
            return fail("Вес дуги " + name + " — " + quoted(value.value_or("")) +
                        lineOf(inscription) + ": нужно целое число от 1 до 2147483647.");
        if (*w == 0)
            return fail("Вес дуги " + name + " равен 0" + lineOf(inscription) +
                        ": в описании Korvala 0 значит «дуги нет».");
        weight = *w;
    }

    const Node& place = from->kind == NodeKind::Place ? *from : *to;
    const Node& transition = from->kind == NodeKind::Place ? *to : *from;
    ArcEntry& entry = arcs[{transition.index, place.index}];
    const std::string pair =
        "позицией " + quoted(idOf(place)) + " и переходом " + quoted(idOf(transition));
    if (from->kind == NodeKind::Transition) {
        entry.out += weight;
        if (entry.out > Int32Max)
            return fail("Дуги от перехода к позиции между " + pair + " весят вместе " +
                        std::to_string(entry.out) + ", больше 2147483647.");
        return true;
    }
    const std::string first = !entry.inhibitorArc.empty() ? entry.inhibitorArc : entry.inArc;
    if (inhibitor && !entry.inhibitorArc.empty())
        return fail("Между " + pair + " две ингибиторные дуги, " + entry.inhibitorArc + " и " +
                    name + ": в описании Korvala у перехода одна входящая дуга из позиции.");
    if (!first.empty() && (inhibitor || !entry.inhibitorArc.empty()))
        return fail("Между " + pair + " дуги " + first + " и " + name +
                    ", одна из них ингибиторная: в описании Korvala у перехода одна входящая "
                    "дуга из позиции — обычная или ингибиторная.");
    if (inhibitor) {
        entry.inhibitor = static_cast<std::int32_t>(weight);
        entry.inhibitorArc = name;
        return true;
    }
    entry.in += weight;
    if (entry.inArc.empty())
        entry.inArc = name;
    if (entry.in > Int32Max)
        return fail("Дуги от позиции к переходу между " + pair + " весят вместе " +
                    std::to_string(entry.in) + ", больше 2147483647.");
    return true;
}

// libxml2 glue: the parser stops at any DOCTYPE, so no entity is declared and
// none can grow; nothing is fetched and nothing is printed.
struct ParseState
{
    bool doctype = false;
};

void stopAtDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    static_cast<ParseState*>(parser->_private)->doctype = true;
    xmlStopParser(parser);
}

void ignoreError(void*, xmlErrorPtr) {}
void ignoreMessage(void*, const char*, ...) {}

// Some of libxml2's errors (the encoding converters') bypass the parser's
// handler and go to the thread's generic handlers, which print to stderr.
class QuietLibxml
{
public:
    QuietLibxml()
        : m_generic(xmlGenericError), m_genericContext(xmlGenericErrorContext),
          m_structured(xmlStructuredError), m_structuredContext(xmlStructuredErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, ignoreMessage);
        xmlSetStructuredErrorFunc(nullptr, ignoreError);
    }
    ~QuietLibxml()
    {
        xmlSetGenericErrorFunc(m_genericContext, m_generic);
        xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
    }
    QuietLibxml(const QuietLibxml&) = delete;
    QuietLibxml& operator=(const QuietLibxml&) = delete;

private:
    xmlGenericErrorFunc m_generic;
    void* m_genericContext;
    xmlStructuredErrorFunc m_structured;
    void* m_structuredContext;
};

struct ParserFree
{
    void operator()(xmlParserCtxtPtr parser) const { xmlFreeParserCtxt(parser); }
};
struct DocFree
{
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

bool blank(std::string_view bytes)
{
    // A UTF-8 byte order mark and white space are all there is.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// An encoding libxml2 cannot take, seen from the first bytes, for the message.
std::optional<std::string> foreignEncoding(std::string_view bytes)
{
    const auto at = [&](std::size_t i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u;
    };
    if ((at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) ||
        (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) ||
        (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) == '<') ||
        (at(0) == '<' && at(1) == 0 && at(2) == 0 && at(3) == 0))
        return std::string("UTF-32");
    // "<" in EBCDIC, then "?" or a letter (a-i, j-r, s-z, A-I, J-R, S-Z).
    const unsigned second = at(1);
    const auto inRange = [second](unsigned low, unsigned high) {
        return second >= low && second <= high;
    };
    if (at(0) == 0x4C &&
        (second == 0x6F || inRange(0x81, 0x89) || inRange(0x91, 0x99) || inRange(0xA2, 0xA9) ||
         inRange(0xC1, 0xC9) || inRange(0xD1, 0xD9) || inRange(0xE2, 0xE9)))
        return std::string("EBCDIC");
    return std::nullopt;
}

std::string xmlErrorText(const xmlParserCtxt& parser, std::string_view bytes)
{
    const xmlError& e = parser.lastError;
    std::string where;
    if (e.line > 0)
        where = " в строке " + std::to_string(e.line) +
                (e.int2 > 0 ? ", столбце " + std::to_string(e.int2) : std::string());
    if (const std::optional<std::string> encoding = foreignEncoding(bytes))
        return "Файл, судя по первым байтам, записан в кодировке " + *encoding +
               ", а её программа не читает: сохраните его в UTF-8.";
    const std::string message = e.message ? e.message : "";
    const bool tooDeep =
        message.find("depth") != std::string::npos || parser.nameNr >= int(xmlParserMaxDepth);
    switch (e.code) {
    case XML_ERR_DOCUMENT_EMPTY:
        return "Это не XML: в файле нет ни одного элемента (ожидался знак «<»" + where + ").";
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
        return "Ссылка на неизвестную сущность" + where + ": сущности не подставляются.";
    case XML_ERR_UNSUPPORTED_ENCODING:
        return "Кодировка " + quoted(e.str1 ? e.str1 : "") + " из объявления XML" + where +
               " не поддерживается: сохраните файл в UTF-8.";
    case XML_ERR_INVALID_CHAR:
    case XML_ERR_INVALID_ENCODING:
        return "Недопустимый символ или неверная кодировка" + where + ".";
    default:
        if (tooDeep)
            return "Элементы вложены друг в друга глубже " + std::to_string(xmlParserMaxDepth) +
                   " уровней" + where + ": такой файл не читается.";
        return "Файл не является правильным XML: ошибка" + where + ".";
    }
}

std::string sizeText(std::size_t bytes)
{
    return bytes % (1024 * 1024) == 0 ? std::to_string(bytes / (1024 * 1024)) + " МБ"
                                      : bytesText(bytes);
}

} // namespace

PnmlNetResult readPnmlNet(std::string_view bytes, const PnmlLimits& limits)
{
    PnmlNetResult result;
    if (bytes.size() > limits.bytes) {
        result.error = "Файл занимает " + bytesText(bytes.size()) + ", больше допустимых " +
                       std::to_string(limits.bytes) + " (" + sizeText(limits.bytes) + ").";
        return result;
    }
    if (blank(bytes)) {
        result.error = bytes.empty() ? "Файл пуст: в нём нет XML."
                                     : "Файл пуст: в нём только пробелы и переводы строк.";
        return result;
    }

    const QuietLibxml quiet;
    ParseState state;
    std::unique_ptr<xmlParserCtxt, ParserFree> parser(
        xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())));
    if (!parser) {
        result.error = "Не хватило памяти для разбора XML.";
        return result;
    }
    parser->_private = &state;
    // No XML_PARSE_NOENT, DTDLOAD, DTDATTR, XINCLUDE or HUGE: the defaults keep
    // entities unexpanded and the parser's own size and depth limits on.
    // BIG_LINES: line numbers past 65535 for the messages.
    xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                        XML_PARSE_BIG_LINES);
    parser->sax->internalSubset = stopAtDoctype;
    parser->sax->serror = ignoreError;
    xmlParseDocument(parser.get());
    std::unique_ptr<xmlDoc, DocFree> doc(parser->myDoc);
    parser->myDoc = nullptr;
    if (state.doctype) {
        result.error = "В файле есть объявление <!DOCTYPE>: такие файлы не читаются, чтобы "
                       "никакие сущности не подставлялись.";
        return result;
    }
    if (!parser->wellFormed || !doc) {
        result.error = xmlErrorText(*parser, bytes);
        return result;
    }

    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!named(root, "pnml")) {
        const bool pnmlName =
            root != nullptr && std::strcmp(reinterpret_cast<const char*>(root->name), "pnml") == 0;
        if (pnmlName) {
            const std::string ns = reinterpret_cast<const char*>(root->ns->href);
            result.error = "Корневой элемент <pnml> взят из пространства имён " + quoted(ns) +
                           (ns.find("informatik.hu-berlin.de") != std::string::npos
                                ? " (PNML до стандарта ISO/IEC 15909-2)"
                                : std::string()) +
                           ", а читается PNML из " + quoted(PnmlNamespace) + ".";
        } else {
            result.error = "Это не PNML: корневой элемент — " +
                           quoted(root ? reinterpret_cast<const char*>(root->name) : "") +
                           ", а нужен <pnml>.";
        }
        return result;
    }
    const xmlNode* net = nullptr;
    int nets = 0;
    for (const xmlNode* c = root->children; c != nullptr; c = c->next) {
        if (named(c, "net") && nets++ == 0)
            net = c;
    }
    if (nets != 1) {
        result.error = nets == 0
                           ? "В файле нет ни одной сети (<net>)."
                           : "В файле " + counted(std::uint64_t(nets), "сеть", "сети", "сетей") +
                                 "; импортируется файл с одной сетью.";
        return result;
    }

    NetReader reader(limits.nodes);
    if (!reader.read(net)) {
        result.error = reader.error;
        return result;
    }
    PnmlNet& out = result.net;
    out.places = std::move(reader.places);
    out.transitions = std::move(reader.transitions);
    out.marks = std::move(reader.marks);
    out.marks.resize(out.places.size(), 0);
    for (const auto& [key, entry] : reader.arcs)
        out.arcs.push_back({key.first, key.second, static_cast<std::int32_t>(entry.in),
                            entry.inhibitor, static_cast<std::int32_t>(entry.out)});
    return result;
}

PnmlReadResult readPnml(std::string_view bytes, std::string_view sourceName)
{
    PnmlReadResult result;
    PnmlNetResult read = readPnmlNet(bytes);
    if (!read.ok()) {
        result.error = std::move(read.error);
        return result;
    }
    const PnmlNet& pnml = read.net;
    const auto P = std::int64_t(pnml.places.size()), T = std::int64_t(pnml.transitions.size());
    for (const PnmlNode& place : pnml.places)
        result.placeAt.push_back(place.position);
    for (const PnmlNode& transition : pnml.transitions)
        result.transitionAt.push_back(transition.position);
    NetDescription& d = result.net;
    d.PosCount = static_cast<std::int32_t>(P);
    d.PerCount = static_cast<std::int32_t>(T);
    d.InArcs.assign(std::size_t(T * P), 0);
    d.OutArcs.assign(std::size_t(T * P), 0);
    d.Marks = pnml.marks;
    for (const PnmlArcs& a : pnml.arcs) {
        const std::size_t at = std::size_t(a.transition) * std::size_t(P) + std::size_t(a.place);
        d.InArcs[at] = a.inhibitor > 0 ? -a.inhibitor : a.in;
        d.OutArcs[at] = a.out;
    }

    // A long file name gives way before the net does: the comment shortens,
    // then goes, then so do blanks and line breaks.
    result.description = writeDescription(d, "Импорт из PNML: " + std::string(sourceName));
    if (result.description.size() > DescriptionLimit)
        result.description = writeFittingDescription(d, "Импорт из PNML");
    if (result.description.size() > DescriptionLimit) {
        result.error = "Описание сети из " + netSize(P, T) +
                       " даже в самой короткой записи заняло бы " +
                       bytesText(result.description.size()) + ", а допустимо не больше " +
                       std::to_string(DescriptionLimit) + ".";
        result.description.clear();
        return result;
    }
    // The text must build the very net read from the file.
    std::string copy = result.description;
    const ReadResult back = readDescriptionText(std::span<char>(copy.data(), copy.size()));
    if (!back.ok() || back.net.PosCount != d.PosCount || back.net.PerCount != d.PerCount ||
        back.net.InArcs != d.InArcs || back.net.OutArcs != d.OutArcs || back.net.Marks != d.Marks) {
        result.error = "Описание, записанное по файлу, читается не в ту же сеть; файл не "
                       "импортирован.";
        result.description.clear();
    }
    return result;
}

} // namespace petri
