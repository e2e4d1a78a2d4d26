/*
 * Streams a PNML file through libxml2 into a numbered net, then turns that net into an analysis
 * net or into description text. A Source feeds bytes to the parser, whose callbacks share one
 * Streaming object: roleOf gives each opened element a role, and endElement hands finished
 * children of the net or its pages to NetReader before freeing them. NetReader numbers nodes at
 * once but only records arcs, since an arc may name a node that comes later, so finish() has to
 * run after the parse. readFrom puts the possible failures in order and returns one message.
 */
#include "petri/core/Pnml.h"

#include "petri/core/DescriptionWriter.h"
#include "petri/core/LibxmlQuiet.h"
#include "platform/core/Text.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace petri {

namespace {

// Held in 64 bits so that sums and parsed numbers can be compared with it before they are narrowed
// to int32.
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

// Empty when libxml2 knows no line, so callers can append the result to a message without testing
// it.
std::string lineOf(const xmlNode* node)
{
    const long line = xmlGetLineNo(node);
    return line > 0 ? " (строка " + std::to_string(line) + ")" : std::string();
}

// Null and non-element nodes give false, so a loop can pass every sibling, white-space text
// included. An element from a foreign namespace does not match even when its local name does.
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
    // Looks up attributes without a namespace and returns an allocated copy, which has to go back
    // through xmlFree. An absent attribute becomes nullopt while an empty one becomes "", and
    // callers rely on that difference.
    xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

// Searches direct children, not deeper ones, and returns the first match; a second label of the
// same name is passed over.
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
    // One text may be split over several nodes, for example around a CDATA section, so the pieces
    // are joined. Text inside child elements is left out.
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
    // <text> wins when both forms are present. A label with neither child gives nullopt, a blank
    // one gives ""; nameOf treats the two alike, and a marking or an inscription is refused for
    // either.
    if (const xmlNode* text = child(label, "text"))
        return trimmed(textOf(text));
    if (const xmlNode* value = child(label, "value")) {
        std::string text = trimmed(textOf(value));
        // The part after the last comma counts: "Default,3" gives "3". A plain "3" has no comma
        // and is taken whole.
        const std::size_t comma = text.rfind(',');
        return trimmed(comma == std::string::npos ? text : text.substr(comma + 1));
    }
    return std::nullopt;
}

// A decimal natural number up to limit, or nothing.
std::optional<std::int64_t> natural(const std::string& text, std::int64_t limit)
{
    // One leading plus is accepted, so "+5" is 5. An empty text or a lone "+" has no digits and
    // gives nothing rather than 0; a minus sign fails the digit test below.
    std::size_t at = text.size() > 0 && text[0] == '+' ? 1 : 0;
    if (at == text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9')
            return std::nullopt;
        // The limit is tested after each digit, not at the end, so a long row of digits stops
        // early. With limit 2147483647, "2147483648" is refused at its last digit; leading zeros
        // are harmless, "007" is 7.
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

// What is kept of a node once its element is freed. A reference holds just the id it points at,
// because its target may come later in the file, and resolve() fills in resolved. Arcs and
// references point straight at these objects inside m_nodes, which works because unordered_map
// keeps the addresses of its elements while it grows.
struct Node
{
    NodeKind kind = NodeKind::Place;
    int index = 0;   // places and transitions: their number - 1
    std::string ref; // references: the node referred to
    long line = 0;
    const Node* resolved = nullptr; // references: the place or transition, once found
};

// The value of an unset index. gatherPairs also starts its search for the lowest faulty arc from
// it, since as the largest uint32 it is above the arc numbers in use.
constexpr std::uint32_t None = std::numeric_limits<std::uint32_t>::max();

// One arc as its element gives it. The element itself is gone by the time
// the whole net is known, so what the checks need is kept: its ends (found
// at once when they already exist, else their ids), its weight and what is
// wrong with it on its own, in the order the checks meet it.
struct ArcRecord
{
    // Points at the key in m_ids, whose address does not change as the map grows, so the id is not
    // stored a second time.
    const std::string* id = nullptr; // the net's copy of its id; null without one
    long line = 0;
    const Node* from = nullptr;
    const Node* to = nullptr;
    // recordArc keeps either both node pointers or neither: this index is set exactly when from
    // and to are left null.
    std::uint32_t ends = None;          // into the ends still to be found
    std::uint32_t problem = None;       // into the problems: colours or an arc type
    std::uint32_t weightProblem = None; // into the problems
    std::int32_t weight = 1;
    bool inhibitor = false;
};

struct ArcEnds
{
    // A missing attribute stays nullopt, so checkArc can tell an arc without a source from one
    // whose source names an unknown id.
    std::optional<std::string> source, target;
};

// One arc between a place and a transition, for gathering them by pair.
struct PairArc
{
    std::int32_t transition, place;
    std::uint32_t arc; // its number in the file's order
    // True for an input of the transition, false for an output.
    bool fromPlace;
};

// Arcs may lack an id, and then the line number identifies them in messages.
std::string arcName(const std::string* id, long line)
{
    if (id != nullptr)
        return quoted(*id);
    return line > 0 ? "без id (строка " + std::to_string(line) + ")" : std::string("без id");
}

std::string lineAt(long line)
{
    return line > 0 ? " (строка " + std::to_string(line) + ")" : std::string();
}

// Reads one net element by element as the parser closes them: places,
// transitions and references at once, arcs once every node is known.
class NetReader
{
public:
    explicit NetReader(const PnmlLimits& limits)
        : m_nodeLimit(limits.nodes), m_oneInputPerPair(limits.oneInputPerPair)
    {}
    bool startNet(const xmlNode* net);
    bool startPage(const xmlNode* page, int depth);
    // A child of the net or of a page, whole.
    bool item(const xmlNode* element);
    // Every arc, resolved and gathered by its pair of place and transition.
    bool finish();

    std::string error;
    std::vector<PnmlNode> places, transitions;
    std::vector<std::int32_t> marks; // one per place
    std::vector<PnmlArcs> arcs;      // by transition, then place

private:
    // The first message stays and later ones are dropped. The result is always false, so a caller
    // can report and leave in one statement.
    bool fail(std::string message)
    {
        if (error.empty())
            error = std::move(message);
        return false;
    }
    bool claimId(const xmlNode* element, bool required);
    bool addNode(const xmlNode* element, NodeKind kind);
    bool readPlace(const xmlNode* place);
    bool readTransition(const xmlNode* transition);
    void recordArc(const xmlNode* arc);
    bool checkArc(ArcRecord& arc, std::string& message);
    void gatherPairs(std::uint32_t& failedAt, std::string& message);
    const Node* resolve(const std::string& id, long from, bool quiet);
    // Stores the text and returns its index, so an ArcRecord carries a small number instead of a
    // string of its own.
    std::uint32_t problem(std::string message)
    {
        m_problems.push_back(std::move(message));
        return std::uint32_t(m_problems.size() - 1);
    }

    std::int32_t m_nodeLimit;
    bool m_oneInputPerPair;
    // Places, transitions and both kinds of reference by id. Nothing is erased from it, which
    // keeps the Node pointers in arcs and references valid until the reader goes.
    std::unordered_map<std::string, Node> m_nodes;
    std::unordered_map<std::string, long> m_ids; // every id of the net, with its line
    std::vector<ArcRecord> m_arcs;
    std::vector<ArcEnds> m_ends;
    std::vector<std::string> m_problems;
    std::vector<PairArc> m_pairs;
};

// Ids name one object of the whole net, whatever kind it is.
bool NetReader::claimId(const xmlNode* element, bool required)
{
    // An empty id counts as missing. That is an error for nodes, which arcs must be able to name,
    // but not for the net, pages and arcs.
    const std::optional<std::string> id = attribute(element, "id");
    if (!id || id->empty()) {
        if (!required)
            return true;
        return fail("У элемента <" + std::string(reinterpret_cast<const char*>(element->name)) +
                    "> нет идентификатора id" + lineOf(element) + ".");
    }
    // emplace leaves an existing entry alone, so on a duplicate at->second is still the line of
    // the first use, which the message quotes.
    const auto [at, added] = m_ids.emplace(*id, xmlGetLineNo(element));
    if (!added) {
        const long first = at->second;
        return fail("Идентификатор " + quoted(*id) + " встречается дважды" + lineOf(element) +
                    (first > 0 ? ", впервые в строке " + std::to_string(first) : std::string()) +
                    ": у каждого элемента сети свой id.");
    }
    return true;
}

bool NetReader::startNet(const xmlNode* net)
{
    const std::optional<std::string> type = attribute(net, "type");
    if (!type)
        return fail("У сети нет атрибута type: неизвестно, какого она вида" + lineOf(net) + ".");
    // Besides the standard type, this takes "P/T net" and any longer type that ends in "/ptnet",
    // whatever address comes before it.
    const bool ptnet = *type == PtNetType || *type == "P/T net" ||
                       (type->size() > 6 && type->compare(type->size() - 6, 6, "/ptnet") == 0);
    if (!ptnet)
        return fail("Сеть вида " + quoted(*type) +
                    " не читается: в Korvala только сети «позиция — переход» (" +
                    std::string(PtNetType) + "), без цветов и типов фишек.");
    // PIPE puts the nodes straight into the net; the grammar puts them on pages.
    return claimId(net, false);
}

bool NetReader::startPage(const xmlNode* page, int depth)
{
    if (!claimId(page, false))
        return false;
    // depth counts the open pages including this one, so 64 nested pages pass and the 65th is
    // refused.
    if (depth > 64)
        return fail("Страницы вложены глубже 64 уровней" + lineOf(page) + ".");
    return true;
}

bool NetReader::item(const xmlNode* element)
{
    // Elements with none of the five names below, such as the net's own name or tool data, fall
    // through and are accepted unread.
    if (named(element, "place"))
        return readPlace(element);
    if (named(element, "transition"))
        return readTransition(element);
    if (named(element, "referencePlace"))
        return addNode(element, NodeKind::PlaceReference);
    if (named(element, "referenceTransition"))
        return addNode(element, NodeKind::TransitionReference);
    if (named(element, "arc")) {
        // The id has to be claimed before recordArc, which looks it up in m_ids and keeps a
        // pointer to it. recordArc itself does not refuse anything: faults of the arc wait for
        // finish().
        if (!claimId(element, false))
            return false;
        recordArc(element);
    }
    return true;
}

// A missing name and a blank one both give an empty string; analysisNetOf then shows the id
// instead.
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
        // from_chars ignores the locale, so the decimal sign is a point. The whole text has to be
        // consumed: "12.5" is read, "12.5px" is not. Texts such as "inf" do parse, hence the
        // isfinite test. A bad coordinate drops the position but does not refuse the file.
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
    // With required set, success means that the id exists and is not empty, which is what allows
    // the attribute to be dereferenced on the next line.
    if (!claimId(element, true))
        return false;
    const std::string id = *attribute(element, "id");
    Node node;
    node.kind = kind;
    node.line = xmlGetLineNo(element);
    // References get no number and no entry in places or transitions; they exist in m_nodes until
    // resolve() follows them.
    if (kind == NodeKind::PlaceReference || kind == NodeKind::TransitionReference) {
        const std::optional<std::string> ref = attribute(element, "ref");
        if (!ref)
            return fail("У ссылки " + quoted(id) + " нет атрибута ref" + lineOf(element) + ".");
        node.ref = *ref;
    } else if (kind == NodeKind::Place) {
        // The index is the size before the push, so the first place has index 0 and the panel
        // number 1.
        node.index = std::int32_t(places.size());
        places.push_back({id, nameOf(element), positionOf(element)});
    } else {
        node.index = std::int32_t(transitions.size());
        transitions.push_back({id, nameOf(element), positionOf(element)});
    }
    m_nodes.emplace(id, std::move(node));
    // Counted here, so numbers follow document order across all pages.
    const bool manyPlaces = std::int64_t(places.size()) > m_nodeLimit;
    // Tested after the node is added, so exactly m_nodeLimit places pass and one more fails.
    // Transitions are counted apart from places.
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
    // The reference stays valid through this method because nothing more is added to places before
    // it returns.
    const std::string& id = places.back().id;
    for (const xmlNode* label = place->children; label != nullptr; label = label->next) {
        if (named(label, "type") || named(label, "hlinitialMarking"))
            return fail("Позиция " + quoted(id) + " цветная (метка <" +
                        reinterpret_cast<const char*>(label->name) + ">" + lineOf(label) +
                        "): в Korvala фишки без цветов.");
        if (named(label, "capacity")) {
            // A capacity label without a value passes just like one of 0.
            const std::optional<std::string> value = labelValue(label);
            // PIPE writes capacity 0 for "no limit".
            if (value && *value != "0")
                return fail("У позиции " + quoted(id) + " ёмкость " + *value + lineOf(label) +
                            ": в Korvala у позиций нет ёмкости.");
        }
    }
    // Gives the place just added a marking of 0, which stands when the file has no initialMarking,
    // and keeps marks as long as places.
    marks.resize(places.size());
    const xmlNode* marking = child(place, "initialMarking");
    if (marking == nullptr)
        return true;
    const std::optional<std::string> value = labelValue(marking);
    // A label that is present but holds no number is refused, not read as 0: blank text, "-1" and
    // "1.5" all end here.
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
    // addNode has already pushed this transition, so transitions.back() is the one the message
    // names.
    if (const xmlNode* guard = child(transition, "condition"))
        return fail("У перехода " + quoted(transitions.back().id) + " есть условие" +
                    lineOf(guard) + ": это сеть с цветами, в Korvala их нет.");
    return true;
}

// Quietly: null, nothing said and nothing remembered when the end is not
// known yet; the same call once the whole net is read then says why.
const Node* NetReader::resolve(const std::string& id, long from, bool quiet)
{
    // Every reference walked is remembered with its end, so each chain is
    // walked once however many arcs use it.
    std::vector<Node*> walked;
    const Node* end = nullptr;
    std::string at = id;
    // Follows ref from node to node until it reaches a place or a transition. With two nodes A and
    // B that refer to each other, steps 0, 1 and 2 visit A, B, A, and step 3 exceeds the node
    // count and ends the walk.
    for (std::size_t step = 0; end == nullptr; ++step) {
        // More steps than nodes means a loop.
        if (step > m_nodes.size()) {
            if (!quiet)
                fail("Ссылки на позиции или переходы замкнуты в круг (начиная с " + quoted(id) +
                     ").");
            return nullptr;
        }
        const auto found = m_nodes.find(at);
        if (found == m_nodes.end()) {
            if (!quiet)
                fail("Дуга или ссылка" + lineAt(from) + " ведёт к " + quoted(at) +
                     ", которого нет в файле.");
            return nullptr;
        }
        Node& node = found->second;
        if (node.kind == NodeKind::Place || node.kind == NodeKind::Transition) {
            end = &node;
            break;
        }
        // An earlier walk already went to the end from here, so the rest of the chain is skipped.
        if (node.resolved != nullptr) {
            end = node.resolved;
            break;
        }
        // Compares each link by kind: a place reference has to lead to a place or another place
        // reference, and likewise for transitions. Checking every link makes the end match the
        // kind of the start. An unknown target is not judged here; the next round fails to find it
        // and reports it.
        if (const auto next = m_nodes.find(node.ref); next != m_nodes.end()) {
            const bool wantPlace = node.kind == NodeKind::PlaceReference;
            const NodeKind kind = next->second.kind;
            const bool isPlace = kind == NodeKind::Place || kind == NodeKind::PlaceReference;
            if (isPlace != wantPlace) {
                if (!quiet)
                    fail("Ссылка " + quoted(at) + lineAt(node.line) + " указывает на " +
                         (wantPlace ? "переход" : "позицию") + " " + quoted(node.ref) + ".");
                return nullptr;
            }
        }
        walked.push_back(&node);
        at = node.ref;
    }
    // Reached on success alone, so a quiet walk that stopped halfway leaves no mark and the later
    // loud one starts afresh.
    for (Node* reference : walked)
        reference->resolved = end;
    return end;
}

void NetReader::recordArc(const xmlNode* arc)
{
    ArcRecord record;
    const std::optional<std::string> id = attribute(arc, "id");
    // item() has just claimed this id, so the lookup finds it.
    if (id && !id->empty())
        record.id = &m_ids.find(*id)->first;
    record.line = xmlGetLineNo(arc);
    const std::string name = arcName(record.id, record.line);
    // A name without an id already says where the arc is.
    const std::string at = record.id != nullptr ? lineOf(arc) : std::string();

    const std::optional<std::string> source = attribute(arc, "source");
    const std::optional<std::string> target = attribute(arc, "target");
    if (source && target) {
        // The target is not looked up when the source is still unknown, since both ids are then
        // kept and tried again in checkArc.
        record.from = resolve(*source, record.line, true);
        record.to = record.from ? resolve(*target, record.line, true) : nullptr;
    }
    if (record.to == nullptr) {
        record.from = nullptr;
        record.ends = std::uint32_t(m_ends.size());
        m_ends.push_back({source, target});
    }

    // Faults are stored, not raised, because checkArc has to test the ends first. After a colour
    // or type fault the weight is not read, as the arc is refused in either case.
    if (child(arc, "hlinscription")) {
        record.problem = problem("У дуги " + name + at +
                                 " выражение над цветами (<hlinscription>): в Korvala цветов нет.");
        m_arcs.push_back(record);
        return;
    }
    std::string kind = attribute(arc, "type").value_or("normal"); // TAPAAL's attribute
    if (const xmlNode* type = child(arc, "type"))
        kind = attribute(type, "value").value_or(labelValue(type).value_or(trimmed(textOf(type))));
    record.inhibitor = kind == "inhibitor";
    // An empty type counts as an ordinary arc.
    if (!record.inhibitor && kind != "normal" && !kind.empty()) {
        const std::string what = kind == "read" || kind == "test" ? "проверочная (read arc)"
                                 : kind == "reset" ? "сбрасывающая (reset arc)"
                                                   : "вида " + quoted(kind);
        record.problem = problem("Дуга " + name + at + " " + what +
                                 ": в Korvala есть только обычные и ингибиторные дуги.");
        m_arcs.push_back(record);
        return;
    }

    if (const xmlNode* inscription = child(arc, "inscription")) {
        const std::optional<std::string> value = labelValue(inscription);
        // The limit is far above int32 on purpose: a threshold such as 3000000000 still comes back
        // as a number, so the next test can tell a threshold that is too large from text that is
        // no number.
        const std::optional<std::int64_t> w =
            value ? natural(*value, std::numeric_limits<std::int64_t>::max() / 10) : std::nullopt;
        if (w && *w > Int32Max && record.inhibitor)
            // The description's inhibitor entry -2^31 means "never open": the
            // opposite of what such a threshold means here.
            record.weightProblem =
                problem("Порог ингибиторной дуги " + name + " — " + *value + lineOf(inscription) +
                        ": фишек в позиции не бывает больше 2147483647, так что эта дуга ничего "
                        "не запрещает, а в описании Korvala порог не больше 2147483647. "
                        "Удалите дугу или уменьшите порог.");
        else if (!w || *w > Int32Max)
            record.weightProblem =
                problem("Вес дуги " + name + " — " + quoted(value.value_or("")) +
                        lineOf(inscription) + ": нужно целое число от 1 до 2147483647.");
        else if (*w == 0)
            record.weightProblem = problem("Вес дуги " + name + " равен 0" + lineOf(inscription) +
                                           ": в описании Korvala 0 значит «дуги нет».");
        else
            record.weight = static_cast<std::int32_t>(*w);
    }
    m_arcs.push_back(record);
}

// The checks of one arc on its own, in the order a reader of the file meets
// them; false with the message for the first that fails.
bool NetReader::checkArc(ArcRecord& arc, std::string& message)
{
    const std::string name = arcName(arc.id, arc.line);
    const std::string at = arc.id != nullptr ? lineAt(arc.line) : std::string();
    const auto refuse = [&message](std::string text) {
        message = std::move(text);
        return false;
    };
    // The ends were not both known when the arc was read. Every node is known now, so a failure is
    // final and resolve() may say why.
    if (arc.ends != None) {
        const ArcEnds& ends = m_ends[arc.ends];
        if (!ends.source || !ends.target)
            return refuse("У дуги " + name + at + " нет атрибута source или target.");
        arc.from = resolve(*ends.source, arc.line, false);
        arc.to = arc.from ? resolve(*ends.target, arc.line, false) : nullptr;
        if (arc.to == nullptr) {
            // resolve() reports through fail(), which fills error. The text is moved out and error
            // emptied again, because a clash between earlier arcs may still have to be reported,
            // and fail() would keep the older message.
            message = std::move(error);
            error.clear();
            return false;
        }
    }
    if (arc.from->kind == arc.to->kind)
        return refuse("Дуга " + name + at + " соединяет " +
                      (arc.from->kind == NodeKind::Place ? "две позиции" : "два перехода") +
                      "; дуги бывают только между позицией и переходом.");
    // Tested before the direction of an inhibitor arc and before its weight; a record with this
    // problem has no inscription read.
    if (arc.problem != None)
        return refuse(m_problems[arc.problem]);
    if (arc.inhibitor && arc.from->kind != NodeKind::Place)
        return refuse("Ингибиторная дуга " + name + at +
                      " идёт от перехода к позиции; такая дуга может только входить в переход.");
    if (arc.weightProblem != None)
        return refuse(m_problems[arc.weightProblem]);
    return true;
}

bool NetReader::finish()
{
    // A refusal during the parse is final, and the arc list may then be incomplete.
    if (!error.empty())
        return false;
    // The first arc that is wrong on its own ends the reading; the arcs before
    // it may still clash by their pair, and the earlier fault is told.
    std::uint32_t read = 0;
    // Example: arc 7 has a bad weight, while arcs 2 and 5 are two inhibitor arcs of one pair. The
    // loop stops at 7 with its message kept here, gatherPairs finds the clash at 5, and 5 is
    // reported.
    std::string arcMessage;
    for (; read < m_arcs.size(); ++read) {
        ArcRecord& arc = m_arcs[read];
        if (!checkArc(arc, arcMessage))
            break;
        // checkArc has made sure that the two ends differ in kind, so one is the place and the
        // other the transition.
        const bool fromPlace = arc.from->kind == NodeKind::Place;
        const Node& place = fromPlace ? *arc.from : *arc.to;
        const Node& transition = fromPlace ? *arc.to : *arc.from;
        m_pairs.push_back({transition.index, place.index, read, fromPlace});
    }
    // The ids of unresolved ends are no longer needed, and their memory is given back before the
    // pairs are gathered. m_arcs stays, since gatherPairs reads weights and names from it.
    m_ends.clear();
    m_ends.shrink_to_fit();
    std::uint32_t pairFault = None;
    std::string pairMessage;
    gatherPairs(pairFault, pairMessage);
    // m_pairs holds just the arcs before the one that failed on its own, so a fault found among
    // them comes earlier in the file and goes first.
    if (pairFault != None)
        return fail(std::move(pairMessage));
    if (read < m_arcs.size())
        return fail(std::move(arcMessage));
    return true;
}

// Several arcs of one pair add up; the description holds one input entry
// per pair, ordinary or inhibitor. failedAt is the arc (in the file's order)
// at which the earliest fault shows, None when there is none.
void NetReader::gatherPairs(std::uint32_t& failedAt, std::string& message)
{
    // Brings the arcs of one pair together and gives arcs the order by transition, then place,
    // that analysisNetOf depends on. The arc number as last key keeps each group in file order, so
    // the first fault in a group is its earliest.
    std::sort(m_pairs.begin(), m_pairs.end(), [](const PairArc& a, const PairArc& b) {
        return std::tie(a.transition, a.place, a.arc) < std::tie(b.transition, b.place, b.arc);
    });
    failedAt = None;
    // An upper bound, reached when no two arcs share a pair.
    arcs.reserve(m_pairs.size());
    for (std::size_t first = 0; first < m_pairs.size();) {
        // [first, last) is the run of arcs with the same transition and place. It holds at least
        // one arc, so the outer loop moves on each time.
        std::size_t last = first;
        while (last < m_pairs.size() && m_pairs[last].transition == m_pairs[first].transition &&
               m_pairs[last].place == m_pairs[first].place)
            ++last;
        const PairArc& key = m_pairs[first];
        // Sums are kept in 64 bits and tested after each arc. Two ordinary arcs of weights 2 and 3
        // from a place give in = 5, and an arc back of weight 1 gives out = 1 in the same entry.
        std::int64_t in = 0, out = 0;
        std::int32_t inhibitor = 0;
        const ArcRecord* firstIn = nullptr;
        const ArcRecord* inhibitorArc = nullptr;
        const auto pair = [&] {
            return "позицией " + quoted(places[std::size_t(key.place)].id) + " и переходом " +
                   quoted(transitions[std::size_t(key.transition)].id);
        };
        const auto fault = [&](std::uint32_t at, std::string text) {
            // Groups come in order of transition, not of the file, so a later group can hold an
            // earlier fault; the lowest arc number wins.
            if (at < failedAt) {
                failedAt = at;
                message = std::move(text);
            }
        };
        for (std::size_t k = first; k < last; ++k) {
            const ArcRecord& arc = m_arcs[m_pairs[k].arc];
            const std::uint32_t at = m_pairs[k].arc;
            const std::string name = arcName(arc.id, arc.line);
            if (!m_pairs[k].fromPlace) {
                out += arc.weight;
                // 2000000000 and 1000000000 add up to 3000000000, which the int64 holds but the
                // int32 result could not. Later arcs of the group could not give an earlier fault,
                // hence the break.
                if (out > Int32Max) {
                    fault(at, "Дуги от перехода к позиции между " + pair() + " весят вместе " +
                                  std::to_string(out) + ", больше 2147483647.");
                    break;
                }
                continue;
            }
            // The arc the current one may clash with; on a mixed pair under oneInputPerPair it is
            // the one the message names first.
            const ArcRecord* earlier = inhibitorArc != nullptr ? inhibitorArc : firstIn;
            // Two thresholds cannot be added like weights, so a second inhibitor arc is refused
            // under both kinds of limits.
            if (arc.inhibitor && inhibitorArc != nullptr) {
                fault(at, "Между " + pair() + " две ингибиторные дуги, " +
                              arcName(inhibitorArc->id, inhibitorArc->line) + " и " + name +
                              (m_oneInputPerPair
                                   ? ": в описании Korvala у перехода одна входящая дуга из "
                                     "позиции."
                                   : ": у перехода бывает одна ингибиторная дуга из позиции."));
                break;
            }
            // Refuses a mix of ordinary and inhibitor arcs, in whichever order they come; ordinary
            // arcs alone still add up. Without oneInputPerPair the mix passes, and the entry
            // carries both in and inhibitor.
            if (m_oneInputPerPair && earlier != nullptr &&
                (arc.inhibitor || inhibitorArc != nullptr)) {
                fault(at, "Между " + pair() + " дуги " + arcName(earlier->id, earlier->line) +
                              " и " + name +
                              ", одна из них ингибиторная: в описании Korvala у перехода одна "
                              "входящая дуга из позиции — обычная или ингибиторная.");
                break;
            }
            if (arc.inhibitor) {
                inhibitor = arc.weight;
                inhibitorArc = &arc;
                continue;
            }
            in += arc.weight;
            if (firstIn == nullptr)
                firstIn = &arc;
            if (in > Int32Max) {
                fault(at, "Дуги от позиции к переходу между " + pair() + " весят вместе " +
                              std::to_string(in) + ", больше 2147483647.");
                break;
            }
        }
        // Once a fault is known the net will be refused, so no more entries are built. Without
        // one, the checks above guarantee that both sums fit int32.
        if (failedAt == None)
            arcs.push_back({key.transition, key.place, static_cast<std::int32_t>(in), inhibitor,
                            static_cast<std::int32_t>(out)});
        first = last;
    }
    m_pairs.clear();
    m_pairs.shrink_to_fit();
}

// libxml2 glue. The parser builds its tree as usual, but every child of the
// net or of a page is read as soon as it closes and then freed, and nothing
// outside the net is kept: memory follows the net, not the file. The parser
// stops at any DOCTYPE, so no entity is declared and none can grow; nothing
// is fetched and nothing is printed.
enum class Role : std::uint8_t
{
    Root,   // <pnml>
    Net,    // the first <net>
    Page,   // a page of it, at any depth
    Item,   // a child of the net or of a page: read and freed when it closes
    Inside, // within an item
    Skip,   // anything else: freed when it closes
};

// State shared by the parser callbacks, reached through the context's _private pointer. open
// mirrors the parser's stack of elements: startElement pushes one role per element, endElement
// pops it.
struct Streaming
{
    explicit Streaming(const PnmlLimits& limits) : reader(limits) {}

    NetReader reader;
    std::vector<Role> open; // the roles of the open elements
    int pages = 0;          // open pages
    // Every <net> directly under the root is counted, including those that are skipped, so the
    // message can give the number.
    int nets = 0;
    bool doctype = false;
    bool failed = false; // the reader refused: the rest is parsed but not read
    bool outOfMemory = false;
    bool rootIsPnml = false;
    std::string rootName, rootNamespace;
};

Streaming& streamingOf(void* context)
{
    return *static_cast<Streaming*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

Role roleOf(Streaming& s, const xmlNode* node, const xmlChar* localname, const xmlChar* uri)
{
    // The first element is the root. Its name and namespace are saved for the message, since a
    // wrong root is reported after parsing. It gets Role::Skip, which passes to everything inside
    // it.
    if (s.open.empty()) {
        s.rootIsPnml = named(node, "pnml");
        s.rootName = reinterpret_cast<const char*>(localname);
        s.rootNamespace = uri ? reinterpret_cast<const char*>(uri) : "";
        return s.rootIsPnml ? Role::Root : Role::Skip;
    }
    switch (s.open.back()) {
    case Role::Root:
        if (!named(node, "net"))
            return Role::Skip;
        // Later nets are counted and then dropped as they close.
        if (++s.nets != 1)
            return Role::Skip;
        // The role is still Net after a refusal, so the stack stays right and the rest is parsed.
        // That matters because readFrom reports broken XML ahead of what the reader refused.
        if (!s.failed && !s.reader.startNet(node))
            s.failed = true;
        return Role::Net;
    case Role::Net:
    case Role::Page:
        if (!named(node, "page"))
            return Role::Item;
        // Counted before startPage, so the outermost page has depth 1, and counted after a refusal
        // too, because endElement takes one off for each page that closes.
        ++s.pages;
        if (!s.failed && !s.reader.startPage(node, s.pages))
            s.failed = true;
        return Role::Page;
    case Role::Item:
    case Role::Inside:
        // Kept in the tree until the enclosing item closes, as NetReader reads labels and graphics
        // from there.
        return Role::Inside;
    case Role::Skip:
        break;
    }
    return Role::Skip;
}

void startElement(void* context, const xmlChar* localname, const xmlChar* prefix,
                  const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                  int attributeCount, int defaulted, const xmlChar** attributes)
{
    // The standard handler runs first to build the node; parser->node is then the new element,
    // with its attributes.
    xmlSAX2StartElementNs(context, localname, prefix, uri, namespaceCount, namespaces,
                          attributeCount, defaulted, attributes);
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    Streaming& s = streamingOf(context);
    if (parser->nodeNr != int(s.open.size()) + 1 || parser->node == nullptr) {
        // The tree could not grow: no memory left.
        s.outOfMemory = true;
        // A role is pushed even here, so that the stack gains one entry for each element opened.
        s.open.push_back(Role::Skip);
        xmlStopParser(parser);
        return;
    }
    s.open.push_back(roleOf(s, parser->node, localname, uri));
}

void endElement(void* context, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    // Has to be taken before the standard handler, which pops the element and makes parser->node
    // its parent.
    xmlNodePtr node = parser->node;
    xmlSAX2EndElementNs(context, localname, prefix, uri);
    Streaming& s = streamingOf(context);
    if (s.open.empty() || node == nullptr)
        return;
    const Role role = s.open.back();
    s.open.pop_back();
    if (role == Role::Page)
        --s.pages;
    // The element has just closed, so the whole subtree is there to read. The copies NetReader
    // makes are all that outlives the freeing below.
    if (role == Role::Item && !s.failed && !s.reader.item(node))
        s.failed = true;
    // Inside nodes go with their item, and the net and its pages stay as nearly empty shells. A
    // root with Role::Skip is not freed here, because it belongs to the document. Unlinking comes
    // first so that the parent keeps no pointer to freed memory.
    if ((role == Role::Item || role == Role::Skip) && !s.open.empty()) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    }
}

// Text matters only inside items (labels, names, inscriptions).
bool keepsText(const Streaming& s)
{
    // Text directly in the net or a page is mostly indentation, and dropping it keeps the tree
    // from growing with the file.
    return !s.open.empty() && (s.open.back() == Role::Item || s.open.back() == Role::Inside);
}

void characters(void* context, const xmlChar* text, int length)
{
    if (keepsText(streamingOf(context)))
        xmlSAX2Characters(context, text, length);
}

void cdataBlock(void* context, const xmlChar* text, int length)
{
    if (keepsText(streamingOf(context)))
        xmlSAX2CDataBlock(context, text, length);
}

void stopAtDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    // Stopping also leaves the document not well formed, so the flag is what lets readFrom give
    // the real reason.
    streamingOf(context).doctype = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

struct ParserFree
{
    // xmlFreeParserCtxt does not free the document, which is why DocFree owns that apart.
    void operator()(xmlParserCtxtPtr parser) const { xmlFreeParserCtxt(parser); }
};
struct DocFree
{
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

// The bytes for the parser, from memory or from a file, watched on their way:
// how many, the first four, and whether any is more than white space.
class Source
{
public:
    Source(std::string_view memory, std::size_t limit) : m_memory(memory), m_limit(limit) {}
    Source(std::FILE* file, std::size_t limit) : m_file(file), m_limit(limit) {}

    // Follows libxml2's read callback: the number of bytes, 0 at the end, -1 to give up. The flags
    // record why it gave up, since the parser's own error would not say.
    int read(char* buffer, int size)
    {
        std::size_t got = 0;
        if (m_file != nullptr) {
            got = std::fread(buffer, 1, std::size_t(size), m_file);
            if (got == 0 && std::ferror(m_file)) {
                m_failed = true;
                return -1;
            }
        } else {
            got = std::min(std::size_t(size), m_memory.size() - m_at);
            std::memcpy(buffer, m_memory.data() + m_at, got);
            m_at += got;
        }
        watch(buffer, got);
        // Exactly m_limit bytes are allowed. The block that passes the limit is not handed on, so
        // the parser stops there.
        if (m_bytes > m_limit) {
            m_overLimit = true;
            return -1;
        }
        return int(got);
    }

    std::uint64_t bytes() const { return m_bytes; }
    bool failed() const { return m_failed; }
    bool overLimit() const { return m_overLimit; }
    std::string_view first() const { return m_first; }
    // A UTF-8 byte order mark and white space are all there is.
    bool blank() const
    {
        // The first three bytes are either the mark itself or white space, and m_restBlank covers
        // everything from the fourth on. A file with no bytes is blank as well, since an empty
        // head has no other character.
        const std::string_view head = std::string_view(m_first).substr(0, 3);
        return (head == "\xEF\xBB\xBF" || isBlank(head)) && m_restBlank;
    }

private:
    static bool isBlank(std::string_view text)
    {
        return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
    }
    void watch(const char* buffer, std::size_t size)
    {
        // m_bytes moves along with i and so is the byte's position in the whole input. The result
        // therefore does not depend on how the input is cut into blocks.
        for (std::size_t i = 0; i < size; ++i, ++m_bytes) {
            if (m_first.size() < 4)
                m_first += buffer[i];
            if (m_bytes >= 3 && m_restBlank && !isBlank(std::string_view(buffer + i, 1)))
                m_restBlank = false;
        }
    }

    std::string_view m_memory;
    std::size_t m_at = 0;
    std::FILE* m_file = nullptr;
    std::size_t m_limit;
    std::uint64_t m_bytes = 0;
    bool m_failed = false, m_overLimit = false, m_restBlank = true;
    std::string m_first;
};

int readSource(void* context, char* buffer, int size)
{
    return static_cast<Source*>(context)->read(buffer, size);
}

// An encoding libxml2 cannot take, seen from the first bytes, for the message.
std::optional<std::string> foreignEncoding(std::string_view bytes)
{
    const auto at = [&](std::size_t i) {
        // Past the end this gives 0x100, which no byte equals, so short input matches none of the
        // patterns.
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u;
    };
    // The byte order mark of UTF-32 in either byte order, or "<" written as four bytes in either
    // order.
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

std::string xmlErrorText(const xmlParserCtxt& parser, std::string_view firstBytes)
{
    const xmlError& e = parser.lastError;
    std::string where;
    // For parser errors int2 holds the column, or 0 when it is not known.
    if (e.line > 0)
        where = " в строке " + std::to_string(e.line) +
                (e.int2 > 0 ? ", столбце " + std::to_string(e.int2) : std::string());
    // Goes before the error code, because bytes in such an encoding make the parser complain about
    // something that would not help the user.
    if (const std::optional<std::string> encoding = foreignEncoding(firstBytes))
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
    // Whole mebibytes are shortened, 4194304 to "4 МБ"; other sizes are given in bytes.
    return bytes % (1024 * 1024) == 0 ? std::to_string(bytes / (1024 * 1024)) + " МБ"
                                      : bytesText(bytes);
}

std::string tooLarge(std::uint64_t size, std::size_t limit)
{
    return "Файл занимает " + bytesText(size) + ", больше допустимых " + std::to_string(limit) +
           " (" + sizeText(limit) + ").";
}

PnmlNetResult readFrom(Source& source, const PnmlLimits& limits)
{
    PnmlNetResult result;
    // Lives until the function returns. Being declared before the parser, it is destroyed after
    // it, and so is state, to which the callbacks point.
    const QuietLibxml quiet;
    Streaming state(limits);
    // No close callback is passed, so the parser does not close the input and a FILE stays with
    // the caller.
    std::unique_ptr<xmlParserCtxt, ParserFree> parser(xmlCreateIOParserCtxt(
        nullptr, nullptr, readSource, nullptr, &source, XML_CHAR_ENCODING_NONE));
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
    // The context has its own handler table, so these changes affect this parse alone. Handlers
    // not replaced here keep building the tree.
    xmlSAXHandler& sax = *parser->sax;
    sax.internalSubset = stopAtDoctype;
    sax.serror = ignoreXmlError;
    sax.startElementNs = startElement;
    sax.endElementNs = endElement;
    sax.characters = characters;
    // White space goes the same way as other text; keepsText decides, and labels are trimmed when
    // read.
    sax.ignorableWhitespace = characters;
    sax.cdataBlock = cdataBlock;
    // With no nodes for comments, a comment inside a label cannot get among its text.
    sax.comment = nullptr;
    sax.processingInstruction = nullptr;
    // The return value is not needed: wellFormed and the flags below tell what happened.
    xmlParseDocument(parser.get());
    // Takes the document over from the context, so it is freed on every return below.
    std::unique_ptr<xmlDoc, DocFree> doc(parser->myDoc);
    parser->myDoc = nullptr;

    // From here the order of the tests decides which message the user sees. A read error, the size
    // limit and a DOCTYPE each stop the parser early and leave the XML broken, so they are tested
    // before wellFormed.
    if (source.failed()) {
        result.error = "Файл не удалось дочитать до конца: ошибка чтения.";
        return result;
    }
    if (source.overLimit()) {
        result.error = tooLarge(source.bytes(), limits.bytes);
        return result;
    }
    if (source.blank()) {
        result.error = source.bytes() == 0 ? "Файл пуст: в нём нет XML."
                                           : "Файл пуст: в нём только пробелы и переводы строк.";
        return result;
    }
    if (state.doctype) {
        result.error = "В файле есть объявление <!DOCTYPE>: такие файлы не читаются, чтобы "
                       "никакие сущности не подставлялись.";
        return result;
    }
    if (state.outOfMemory) {
        result.error = "Не хватило памяти для разбора XML.";
        return result;
    }
    if (!parser->wellFormed || !doc) {
        result.error = xmlErrorText(*parser, source.first());
        return result;
    }
    if (!state.rootIsPnml) {
        if (state.rootName == "pnml") {
            const std::string& ns = state.rootNamespace;
            result.error = "Корневой элемент <pnml> взят из пространства имён " + quoted(ns) +
                           (ns.find("informatik.hu-berlin.de") != std::string::npos
                                ? " (PNML до стандарта ISO/IEC 15909-2)"
                                : std::string()) +
                           ", а читается PNML из " + quoted(PnmlNamespace) + ".";
        } else {
            result.error =
                "Это не PNML: корневой элемент — " + quoted(state.rootName) + ", а нужен <pnml>.";
        }
        return result;
    }
    if (state.nets != 1) {
        result.error = state.nets == 0
                           ? "В файле нет ни одной сети (<net>)."
                           : "В файле " +
                                 counted(std::uint64_t(state.nets), "сеть", "сети", "сетей") +
                                 "; импортируется файл с одной сетью.";
        return result;
    }
    NetReader& reader = state.reader;
    // Also returns false for what was refused during the parse, so this one test covers both kinds
    // of reader error.
    if (!reader.finish()) {
        result.error = reader.error;
        return result;
    }
    PnmlNet& out = result.net;
    out.places = std::move(reader.places);
    out.transitions = std::move(reader.transitions);
    out.marks = std::move(reader.marks);
    out.marks.resize(out.places.size(), 0);
    out.arcs = std::move(reader.arcs);
    return result;
}

} // namespace

PnmlNetResult readPnmlNet(std::string_view bytes, const PnmlLimits& limits)
{
    // The size is known here, so nothing is parsed in vain.
    if (bytes.size() > limits.bytes) {
        PnmlNetResult result;
        result.error = tooLarge(bytes.size(), limits.bytes);
        return result;
    }
    Source source(bytes, limits.bytes);
    return readFrom(source, limits);
}

PnmlNetResult readPnmlNet(std::FILE* file, const PnmlLimits& limits)
{
    struct stat status;
    // A regular file tells its size beforehand. For a pipe, or when fstat fails, the limit is
    // enforced by Source as the bytes arrive.
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
        std::uint64_t(status.st_size) > limits.bytes) {
        PnmlNetResult result;
        result.error = tooLarge(std::uint64_t(status.st_size), limits.bytes);
        return result;
    }
    Source source(file, limits.bytes);
    return readFrom(source, limits);
}

AnalysisNet analysisNetOf(PnmlNet pnml)
{
    AnalysisNet net;
    net.named = true;
    net.places = std::int32_t(pnml.places.size());
    net.transitions = std::int32_t(pnml.transitions.size());
    for (PnmlNode& node : pnml.places) {
        // The id is copied when it stands in for the name, and moved just below. The order
        // matters: after the move it would be too late to use it here.
        net.placeNames.push_back(node.name.empty() ? node.id : std::move(node.name));
        net.placeIds.push_back(std::move(node.id));
    }
    for (PnmlNode& node : pnml.transitions) {
        net.transitionNames.push_back(node.name.empty() ? node.id : std::move(node.name));
        net.transitionIds.push_back(std::move(node.id));
    }
    net.marks = std::move(pnml.marks);
    // The pairs come by transition, then place.
    net.firstArc.assign(std::size_t(net.transitions) + 1, 0);
    net.arcs.reserve(pnml.arcs.size());
    for (const PnmlArcs& a : pnml.arcs) {
        // An inhibitor threshold is passed on as a negative number, 3 as -3, and stays 0 where
        // there is none; the ordinary weight has its own field, so a pair can have both.
        net.arcs.push_back({a.place, a.in, -a.inhibitor, a.out});
        ++net.firstArc[std::size_t(a.transition) + 1];
    }
    // Counts of 2, 0 and 1 arcs are stored as 0, 2, 0, 1 and become 0, 2, 2, 3. The arcs of
    // transition t run from firstArc[t] up to, but not including, firstArc[t + 1], which holds
    // because the arcs came sorted by transition.
    for (std::size_t t = 0; t < std::size_t(net.transitions); ++t)
        net.firstArc[t + 1] += net.firstArc[t];
    return net;
}

PnmlReadResult readPnml(std::string_view bytes, std::string_view sourceName)
{
    PnmlReadResult result;
    // The default limits apply: 4 MiB, CountLimit nodes of each kind and one kind of input arc per
    // pair.
    PnmlNetResult read = readPnmlNet(bytes);
    if (!read.ok()) {
        result.error = std::move(read.error);
        return result;
    }
    const PnmlNet& pnml = read.net;
    // In 64 bits, so the product T * P below is not computed in int.
    const auto P = std::int64_t(pnml.places.size()), T = std::int64_t(pnml.transitions.size());
    for (const PnmlNode& place : pnml.places)
        result.placeAt.push_back(place.position);
    for (const PnmlNode& transition : pnml.transitions)
        result.transitionAt.push_back(transition.position);
    NetDescription& d = result.net;
    d.PosCount = static_cast<std::int32_t>(P);
    d.PerCount = static_cast<std::int32_t>(T);
    // One row of P entries per transition, with 0 for no arc; the net lists only the pairs that
    // have arcs.
    d.InArcs.assign(std::size_t(T * P), 0);
    d.OutArcs.assign(std::size_t(T * P), 0);
    d.Marks = pnml.marks;
    for (const PnmlArcs& a : pnml.arcs) {
        // With 4 places, transition 2 and place 1, both counted from 0, share entry 2 * 4 + 1 = 9.
        const std::size_t at = std::size_t(a.transition) * std::size_t(P) + std::size_t(a.place);
        // One entry has to hold either kind, and the sign tells them apart. Nothing is lost,
        // because under the default limits a pair with an inhibitor arc has in equal to 0.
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
        // net, placeAt and transitionAt stay filled after a failure, so callers have to look at
        // ok() and not at the data.
        result.description.clear();
        return result;
    }
    // The text must build the very net read from the file.
    std::string copy = result.description;
    const ReadResult back = readDescriptionText(std::span<char>(copy.data(), copy.size()));
    // ok() is tested first, then the counts, the arcs and the marking. Any difference refuses the
    // import, so the editor does not get a net that differs from the file.
    if (!back.ok() || back.net.PosCount != d.PosCount || back.net.PerCount != d.PerCount ||
        back.net.InArcs != d.InArcs || back.net.OutArcs != d.OutArcs || back.net.Marks != d.Marks) {
        result.error = "Описание, записанное по файлу, читается не в ту же сеть; файл не "
                       "импортирован.";
        result.description.clear();
    }
    return result;
}

} // namespace petri
