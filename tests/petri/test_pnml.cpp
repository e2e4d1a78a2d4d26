// PNML in and out: exported files keep the P/T grammar's rules (checked by a
// checker of our own over libxml2's tree, not by the reader under test), nets
// written by hand after the published examples read to the matrices worked out
// by hand, every round trip gives back the same net, and files the description
// cannot hold, or that are broken or hostile, are refused with a message.

#include "petri/core/DescriptionReader.h"
#include "petri/core/DescriptionWriter.h"
#include "petri/core/Pnml.h"

#include "tests/support/SplitMix.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using petri::NetDescription;
using Ints = std::vector<std::int32_t>;

// Both matrices run transition by transition, one entry per place, so the arc between place p and
// transition t sits at t * P + p, counting from zero. A negative In entry is an inhibitor arc: -3
// means a threshold of 3. The lists must hold P * T, P * T and P numbers, and nothing here checks
// that.
NetDescription net(std::int32_t P, std::int32_t T, Ints in, Ints out, Ints marks)
{
    return {P, T, std::move(in), std::move(out), std::move(marks)};
}

// The counts are compared as well as the lists because lists alone cannot tell some nets apart:
// with no places, a net of three transitions and one of none both have empty matrices and an empty
// marking.
bool sameNet(const NetDescription& a, const NetDescription& b)
{
    return a.PosCount == b.PosCount && a.PerCount == b.PerCount && a.InArcs == b.InArcs &&
           a.OutArcs == b.OutArcs && a.Marks == b.Marks;
}

// Used only for failure messages and traces. Each number is followed by a comma, the last one too,
// so the matrices {1}, {1} and marking {1} show as "P=1 T=1 {1,} {1,} {1,}".
std::string show(const NetDescription& d)
{
    std::string s = "P=" + std::to_string(d.PosCount) + " T=" + std::to_string(d.PerCount);
    for (const auto* part : {&d.InArcs, &d.OutArcs, &d.Marks}) {
        s += " {";
        for (auto v : *part)
            s += std::to_string(v) + ",";
        s += "}";
    }
    return s;
}

// The text is taken by value because the reader asks for a span of writable characters, and a copy
// leaves the caller's string as it was. A failed read is reported but does not stop the test: the
// net comes back as the reader left it and the caller's comparison goes on.
NetDescription readText(std::string text)
{
    const petri::ReadResult read =
        petri::readDescriptionText(std::span<char>(text.data(), text.size()));
    EXPECT_TRUE(read.ok()) << text;
    return read.net;
}

// Five places and four transitions, so each row of a matrix has five numbers. The first 2 in In is
// at index 8 = 1 * 5 + 3, which says that the second transition takes two tokens from the fourth
// place.
const NetDescription sample =
    net(5, 4, {1, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 3},
        {0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0}, {2, 5, 5, 6, 0});

// ---- A checker of the grammar rules that apply to an exported P/T net ----

struct Checker
{
    // Broken rules are collected instead of ending the check at the first one, so a single failure
    // can show several. An empty list means that the file passed.
    std::vector<std::string> problems;
    std::map<std::string, std::string> kinds; // id -> element name
    // Filled by checkObject and judged at the end of check, once the kinds of all ids are known.
    // The pointers lead into the parsed document and are dead after xmlFreeDoc. None of the three
    // members is ever cleared, so a Checker serves one file.
    std::vector<xmlNode*> arcs;

    void problem(const std::string& text) { problems.push_back(text); }
    static std::string name(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }
    // A missing attribute and an empty one both give "", so callers treat them alike. xmlGetProp
    // hands out a copy that the caller must free, and it is turned into a std::string before that.
    static std::string prop(xmlNode* n, const char* a)
    {
        xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(a));
        std::string s = v ? reinterpret_cast<const char*>(v) : "";
        xmlFree(v);
        return s;
    }
    // Exported files are indented, so blank text nodes lie between the elements. Dropping all but
    // element nodes lets callers count children and take the first one by index.
    static std::vector<xmlNode*> elements(xmlNode* n)
    {
        std::vector<xmlNode*> out;
        for (xmlNode* c = n->children; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE)
                out.push_back(c);
        }
        return out;
    }
    // Digits only: a sign, a blank or a point makes it fail. The cap of ten characters also keeps
    // std::stoll from overflowing, as it must run only on text already known to be short and
    // numeric. "0" passes as a marking but not as a weight, where positive is set.
    static bool naturalText(const std::string& s, bool positive)
    {
        if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos)
            return false;
        return !positive || std::stoll(s) > 0;
    }
    // All elements share one table, so a place and an arc with the same id clash just as two
    // places do. On a clash emplace keeps the first kind. Elements without an id are passed over
    // here; checkObject and the page loop report those that need one.
    void checkIds(xmlNode* n)
    {
        const std::string id = prop(n, "id");
        if (!id.empty() && !kinds.emplace(id, name(n)).second)
            problem("id used twice: " + id);
        for (xmlNode* c : elements(n))
            checkIds(c);
    }
    // A label: exactly one <text> holding a value, then graphics / toolspecific.
    std::string labelText(xmlNode* label)
    {
        // With several texts the last one is returned and with none the empty string, but either
        // case is reported as a problem, so the returned value matters only for a label with
        // exactly one.
        std::string text;
        int texts = 0;
        for (xmlNode* c : elements(label)) {
            if (name(c) == "text") {
                ++texts;
                // The content comes back as a fresh copy with the entities already resolved, so
                // the comparison sees the value and not its escaped spelling. It belongs to this
                // code and goes back through xmlFree.
                xmlChar* v = xmlNodeGetContent(c);
                text = reinterpret_cast<const char*>(v);
                xmlFree(v);
            } else if (name(c) != "graphics" && name(c) != "toolspecific") {
                problem("<" + name(c) + "> inside label <" + name(label) + ">");
            }
        }
        if (texts != 1)
            problem("label <" + name(label) + "> without exactly one <text>");
        return text;
    }
    // Meant for the graphics of a node, which hold one position. The size is tested before kids[0]
    // is touched, since an empty element has no first child.
    void checkGraphics(xmlNode* g)
    {
        const auto kids = elements(g);
        if (kids.size() != 1 || name(kids[0]) != "position")
            problem("node graphics need one <position>");
        else {
            for (const char* a : {"x", "y"}) {
                const std::string v = prop(kids[0], a);
                char* end = nullptr;
                // strtod stops at the first character it cannot use, so the text is a whole number
                // only if end has reached the terminating zero. "10.00" gets there; "1e" stops at
                // the e. The empty string needs its own test, because there end is at the
                // terminator from the start.
                std::strtod(v.c_str(), &end);
                if (v.empty() || *end != '\0')
                    problem(std::string("position ") + a + " is no decimal: " + v);
            }
        }
    }
    // Starts from the children that places, transitions and arcs share and adds those of one kind:
    // a marking for a place, an inscription and a type for an arc. A marking on a transition is
    // therefore reported as out of place.
    void checkObject(xmlNode* o)
    {
        const std::string n = name(o);
        std::set<std::string> allowed = {"name", "graphics", "toolspecific"};
        if (n == "place")
            allowed.insert("initialMarking");
        if (n == "arc") {
            allowed.insert("inscription");
            allowed.insert("type"); // the inhibitor extension
            arcs.push_back(o);
        }
        if (prop(o, "id").empty())
            problem(n + " without id");
        // Each child name may appear once in an object, so a second inscription or a second name
        // is a problem even when both are well formed.
        std::set<std::string> seen;
        for (xmlNode* c : elements(o)) {
            const std::string cn = name(c);
            if (!allowed.count(cn))
                problem("<" + cn + "> inside <" + n + ">");
            if (!seen.insert(cn).second)
                problem("two <" + cn + "> inside <" + n + ">");
            // The label is read inside the conditions, so labelText runs, and reports its own
            // problems, only for the element whose name matched. A good marking or inscription
            // makes its condition false and falls through the remaining tests, none of which match
            // its name.
            if (cn == "name")
                labelText(c);
            else if (cn == "initialMarking" && !naturalText(labelText(c), false))
                problem("initialMarking is no natural number");
            else if (cn == "inscription" && !naturalText(labelText(c), true))
                problem("inscription is no positive number");
            else if (cn == "graphics")
                checkGraphics(c);
            else if (cn == "type" && prop(c, "value") != "inhibitor")
                problem("arc type " + prop(c, "value"));
        }
    }
    // The order matters: ids first, then the structure, which also gathers the arcs, and last the
    // arc ends, since an arc may stand before the nodes it joins or on another page.
    void check(const std::string& xml)
    {
        // Without the recovery option libxml2 returns null for a document that is not well formed.
        // Bytes that are not UTF-8 count as that too, which is how a badly encoded name in an
        // export would show up. The flags keep the parser off the network and silent.
        xmlDocPtr doc = xmlReadMemory(xml.data(), int(xml.size()), nullptr, "UTF-8",
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!doc) {
            problem("not well-formed");
            return;
        }
        xmlNode* root = xmlDocGetRootElement(doc);
        // An element without a namespace has a null ns, so that is tested before href is read. The
        // name alone would not do, because libxml2 keeps it without the prefix or the namespace.
        if (name(root) != "pnml" || !root->ns ||
            std::strcmp(reinterpret_cast<const char*>(root->ns->href),
                        "http://www.pnml.org/version-2009/grammar/pnml") != 0)
            problem("root is not pnml in the PNML namespace");
        checkIds(root);
        const auto nets = elements(root);
        if (nets.size() != 1 || name(nets[0]) != "net")
            problem("pnml must hold one net");
        // Runs over the nets found even if their number is wrong, so that their own problems are
        // listed as well.
        for (xmlNode* n : nets) {
            if (prop(n, "type") != "http://www.pnml.org/version-2009/grammar/ptnet")
                problem("net type " + prop(n, "type"));
            int pages = 0;
            for (xmlNode* c : elements(n)) {
                if (name(c) == "page") {
                    ++pages;
                    if (prop(c, "id").empty())
                        problem("page without id");
                    // A page inside a page is reported here: the checker expects an export to put
                    // its nodes and arcs on pages directly under the net, although the reader
                    // under test accepts nested pages.
                    for (xmlNode* o : elements(c)) {
                        const std::string on = name(o);
                        if (on == "place" || on == "transition" || on == "arc")
                            checkObject(o);
                        else if (on != "name" && on != "toolspecific" && on != "graphics")
                            problem("<" + on + "> on a page");
                    }
                } else if (name(c) == "name") {
                    labelText(c);
                } else {
                    problem("<" + name(c) + "> inside net");
                }
            }
            if (pages < 1)
                problem("a net needs a page");
        }
        // Looking up an unknown id with [] yields an empty kind, so an arc with a dangling end
        // fails the test below and is reported as joining nothing. Two places or two transitions
        // fail it in the same way.
        for (xmlNode* a : arcs) {
            const std::string s = kinds[prop(a, "source")], t = kinds[prop(a, "target")];
            if (!((s == "place" && t == "transition") || (s == "transition" && t == "place")))
                problem("arc " + prop(a, "id") + " joins " + s + " and " + t);
            // Any type child marks the arc as an inhibitor, since checkObject has already reported
            // types with another value. Such an arc may only run from a place to a transition.
            bool inhibitor = false;
            for (xmlNode* c : elements(a))
                inhibitor |= name(c) == "type";
            if (inhibitor && s != "place")
                problem("inhibitor arc out of a transition");
        }
        // Must come after the loop over the arcs, which still reads attributes and children of the
        // document's nodes.
        xmlFreeDoc(doc);
    }
};

// A new Checker for each file, because ids and arcs left from one file would be counted against
// the next.
std::vector<std::string> grammarProblems(const std::string& xml)
{
    Checker checker;
    checker.check(xml);
    return checker.problems;
}

TEST(PnmlExport, KeepsTheGrammarRules)
{
    // The first transition is held back by P1 at 1 token and by P4 at 3, takes one token from P2
    // and puts one into P4. So P4 has both an inhibitor arc into T1 and an ordinary arc out of it,
    // which are two arcs in the file.
    const NetDescription inhibitor =
        net(4, 2, {-1, 1, 0, -3, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 1, 0}, {3, 4, 0, 0});
    petri::PnmlPositions positions;
    positions.places = {{10, 20}, {30.5, 40}, {50, 60}, {70, 80}};
    // One position for two transitions: the lists may be shorter than the net, and the nodes past
    // their end are written without graphics.
    positions.transitions = {{1, 2}};
    // The names try markup characters that need escaping, Cyrillic letters, and a byte that is not
    // valid UTF-8. The null pointers are cast so that the three tuples have one type, which a
    // braced list in a range-for needs.
    for (const auto& [what, netName, pos] :
         {std::tuple{&sample, "Пример <1> & \"2\"", (petri::PnmlPositions*)nullptr},
          std::tuple{&inhibitor, "ингибиторы", &positions},
          std::tuple{&sample, "bad \xff utf-8", (petri::PnmlPositions*)nullptr}}) {
        const petri::PnmlWriteResult written = petri::writePnml(*what, netName, pos);
        ASSERT_TRUE(written.ok()) << written.error;
        // Comparing with an empty list, rather than asking whether the list is empty, makes a
        // failure print the problems themselves.
        EXPECT_EQ(grammarProblems(written.xml), std::vector<std::string>{}) << written.xml;
    }
}

TEST(PnmlExport, WritesNamesArcsAndPositions)
{
    // P1 inhibits at 2 tokens, while P2 gives 3 tokens and gets 1 back. The sign of the entry
    // decides the kind of arc, and the number written is its absolute value: -2 becomes the text 2
    // with a type element after it.
    const NetDescription inhibitor = net(2, 1, {-2, 3}, {0, 1}, {0, 4});
    petri::PnmlPositions positions;
    positions.places = {{10, 20}};
    const std::string xml = petri::writePnml(inhibitor, "n", &positions).xml;
    EXPECT_NE(xml.find("<name><text>Переход 1</text></name>"), std::string::npos);
    EXPECT_NE(xml.find("<arc id=\"A1\" source=\"P1\" target=\"T1\">\n        <inscription>"
                       "<text>2</text></inscription>\n        <type value=\"inhibitor\"/>"),
              std::string::npos)
        << xml;
    // Coordinates are written with two decimals, and the import test below relies on that when it
    // replaces them by their exact text.
    EXPECT_NE(xml.find("<position x=\"10.00\" y=\"20.00\"/>"), std::string::npos);
    // Only the first place has a position; the second has no graphics.
    EXPECT_EQ(xml.find("<graphics>", xml.find("id=\"P2\"")), std::string::npos);
    EXPECT_NE(xml.find("<initialMarking><text>4</text></initialMarking>"), std::string::npos);
}

// Positions written come back on reading, node by node; a node without
// graphics, or with a coordinate that is no decimal, has none.
TEST(PnmlImport, ReadsTheNodesPositions)
{
    const NetDescription inhibitor =
        net(4, 2, {-1, 1, 0, -3, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 1, 0}, {3, 4, 0, 0});
    petri::PnmlPositions positions;
    // Three positions for four places, so the last place has none. The values are exact in two
    // decimals, which lets the test expect the same doubles back.
    positions.places = {{10, 20}, {30.5, 40}, {-50.25, 60}};
    positions.transitions = {{1, 2}, {700, 800.75}};
    const std::string xml = petri::writePnml(inhibitor, "n", &positions).xml;
    const petri::PnmlReadResult read = petri::readPnml(xml, "n.pnml");
    ASSERT_TRUE(read.ok()) << read.error;
    // The lists that come back are as long as the net has nodes, not as long as the lists that
    // were written: each node has an entry, which is empty when it has no position.
    ASSERT_EQ(read.placeAt.size(), 4u);
    ASSERT_EQ(read.transitionAt.size(), 2u);
    for (std::size_t p = 0; p < 3; ++p) {
        // An assertion and not an expectation, because the next lines look inside the optional.
        ASSERT_TRUE(read.placeAt[p]) << p;
        EXPECT_DOUBLE_EQ(read.placeAt[p]->x, positions.places[p].x);
        EXPECT_DOUBLE_EQ(read.placeAt[p]->y, positions.places[p].y);
    }
    EXPECT_FALSE(read.placeAt[3]);
    EXPECT_DOUBLE_EQ(read.transitionAt[1]->y, 800.75);

    std::string bad = xml;
    // Both replaced texts are nine characters long. "1e" begins like a number but is none, and
    // "nan" is something strtod would accept although it is no decimal. The first spoils the x of
    // P1, the second the y of P2.
    bad.replace(bad.find("x=\"10.00\""), 9, "x=\"1e\"");
    bad.replace(bad.find("y=\"40.00\""), 9, "y=\"nan\"");
    const petri::PnmlReadResult again = petri::readPnml(bad, "n.pnml");
    // A bad coordinate costs the node its position, not the file its reading. One bad coordinate
    // drops the pair, so P1 and P2 have none, while P3 keeps its own.
    ASSERT_TRUE(again.ok()) << again.error;
    EXPECT_FALSE(again.placeAt[0]);
    EXPECT_FALSE(again.placeAt[1]);
    EXPECT_TRUE(again.placeAt[2]);
}

TEST(PnmlExport, RefusesANegativeMarking)
{
    // One place and no transitions, so both matrices are empty and the marking is the only thing
    // that can be refused. The message has to name the place.
    const petri::PnmlWriteResult written = petri::writePnml(net(1, 0, {}, {}, {-1}), "n");
    EXPECT_FALSE(written.ok());
    EXPECT_NE(written.error.find("P1"), std::string::npos);
}

// ---- Round trips ----

void expectRoundTrip(const NetDescription& original)
{
    // Two ways back are tested: the net read straight from PNML, and the net built from the
    // description text that the reader makes beside it. An assertion that fails here ends only
    // this helper, so callers that loop go on, and they name the current net with SCOPED_TRACE.
    const petri::PnmlWriteResult written = petri::writePnml(original, "сеть");
    ASSERT_TRUE(written.ok()) << written.error;
    const petri::PnmlReadResult read = petri::readPnml(written.xml, "сеть.pnml");
    ASSERT_TRUE(read.ok()) << read.error << "\n" << show(original);
    EXPECT_TRUE(sameNet(read.net, original)) << show(read.net) << "\n" << show(original);
    // The description text builds that net, and exporting it again changes nothing.
    const NetDescription built = readText(read.description);
    EXPECT_TRUE(sameNet(built, original)) << read.description;
    // The second trip starts from the net built out of the text, not from the original, so a loss
    // that shows only after reading the description would be caught.
    const petri::PnmlReadResult again = petri::readPnml(petri::writePnml(built, "x").xml, "x");
    ASSERT_TRUE(again.ok()) << again.error;
    EXPECT_TRUE(sameNet(again.net, original));
}

TEST(PnmlRoundTrip, TheSampleAndTheEmptyNets)
{
    expectRoundTrip(sample);
    // When either count is zero the matrices are empty, and the file holds nodes without arcs.
    // Three transitions must then come back from their elements alone.
    expectRoundTrip(net(0, 0, {}, {}, {}));
    expectRoundTrip(net(0, 3, {}, {}, {}));
    expectRoundTrip(net(2, 0, {}, {}, {7, 0}));
    // The extremes an entry can hold in PNML (the lowest, -2^31, cannot: see
    // PnmlInhibitorThreshold).
    expectRoundTrip(net(2, 1, {2147483647, -2147483647}, {2147483647, 0}, {2147483647, 0}));
}

TEST(PnmlRoundTrip, ShippedExamples)
{
    for (const auto& entry : fs::directory_iterator(KORVALA_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".dbr")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        // Binary mode keeps line ends and the bytes of the file as they are; they pass through
        // editorBytes before they are read as a description.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        expectRoundTrip(readText(petri::editorBytes(bytes)));
    }
}

TEST(PnmlRoundTrip, RandomNets)
{
    // A fixed seed, so a failing round comes up again in the next run.
    testing_support::SplitMix random(17);
    for (int round = 0; round < 300; ++round) {
        // Counts may be zero, which brings in nets without places or transitions. With at most 25
        // entries in a matrix the description stays well below its limit, as expectRoundTrip
        // needs: a longer one would be refused by the import.
        const std::int32_t P = random.between(0, 5), T = random.between(0, 5);
        NetDescription d = net(P, T, {}, {}, {});
        for (int k = 0; k < P * T; ++k) {
            // About half of the entries are left at zero. Only In may be negative, since an
            // inhibitor arc never leaves a transition, and Out is kept positive where it is set.
            d.InArcs.push_back(random.percent(50) ? 0 : random.between(-4, 9));
            d.OutArcs.push_back(random.percent(50) ? 0 : random.between(1, 9));
        }
        for (int p = 0; p < P; ++p)
            d.Marks.push_back(random.between(0, 99));
        SCOPED_TRACE(show(d));
        expectRoundTrip(d);
    }
}

// ---- Nets written by hand after the published examples ----

const char* const pnmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<pnml xmlns=\"http://www.pnml.org/version-2009/grammar/pnml\">\n";

// A file and the net worked out for it by hand. The name doubles as the suffix of the test's name,
// so it may hold only letters, digits and underscores and must differ from the others.
struct HandNet
{
    const char* name;
    std::string xml;
    NetDescription expected;
};

// GoogleTest finds this by the type of its argument and prints the name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const HandNet& h, std::ostream* os)
{
    *os << h.name;
}

// Places and transitions are numbered in the order they appear in the file, each kind for itself.
// In TypeAttributeAndParallelArcs the transition comes first, yet p and q are still places 1 and
// 2; the arcs of 2 and 5 from q add up to 7, and the inhibitor without an inscription counts as 1,
// giving In {-1, 7}.
std::vector<HandNet> handNets()
{
    // What a file leaves out has a default: no marking is 0 tokens and no inscription is weight 1.
    // Nodes inside a tool's own data, such as p9 in the first net, must not be counted. A
    // reference node adds no place or transition; its arcs go to the node at the end of the chain.
    return {
        // The shape of the standard's P/T example: names, graphics and a
        // tool's own data around two places and one transition.
        {"OnePageWithGraphicsAndToolData", std::string(pnmlHead) + R"(
  <net id="n1" type="http://www.pnml.org/version-2009/grammar/ptnet">
    <name><text>An example P/T-net</text></name>
    <page id="top-level">
      <name><text>An example P/T-net</text></name>
      <place id="p1">
        <graphics><position x="20" y="20"/></graphics>
        <name><text>ready</text><graphics><offset x="-10" y="-8"/></graphics></name>
        <initialMarking><text>3</text><toolspecific tool="t" version="1"><x/></toolspecific></initialMarking>
      </place>
      <transition id="t1"><name><text>t</text></name>
        <graphics><position x="60" y="20"/></graphics></transition>
      <place id="p2"/>
      <arc id="a1" source="p1" target="t1"><inscription><text>2</text></inscription></arc>
      <arc id="a2" source="t1" target="p2">
        <graphics><position x="80" y="30"/></graphics>
      </arc>
      <toolspecific tool="other" version="0.1"><place id="p9"/></toolspecific>
    </page>
  </net>
</pnml>)",
         net(2, 1, {2, 0}, {0, 1}, {3, 0})},
        // Two pages; the second one reaches the first one's nodes through
        // reference nodes, one of them a reference to a reference.
        {"TwoPagesWithReferences", std::string(pnmlHead) + R"(
  <net id="n" type="http://www.pnml.org/version-2009/grammar/ptnet">
    <page id="pg1">
      <place id="a"><initialMarking><text>1</text></initialMarking></place>
      <transition id="go"/>
      <arc id="e1" source="a" target="go"/>
    </page>
    <page id="pg2">
      <referencePlace id="ra" ref="a"/>
      <referencePlace id="rra" ref="ra"/>
      <referenceTransition id="rgo" ref="go"/>
      <place id="b"/>
      <transition id="back"/>
      <arc id="e2" source="rgo" target="b"><inscription><text>3</text></inscription></arc>
      <arc id="e3" source="b" target="back"/>
      <arc id="e4" source="back" target="rra"/>
      <page id="pg3"><place id="c"><initialMarking><text>2</text></initialMarking></place>
        <arc id="e5" source="c" target="back"><inscription><text>1</text></inscription>
          <type value="inhibitor"/></arc>
      </page>
    </page>
  </net>
</pnml>)",
         // places a, b, c; transitions go, back
         net(3, 2, {1, 0, 0, 0, 1, -1}, {0, 3, 0, 1, 0, 0}, {1, 0, 2})},
        // As PIPE writes: no namespace, nodes straight in the net, values as
        // "Default,N", arc types as children, capacity 0 for "none".
        {"PipeStyle",
         R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<pnml><net id="Net-One" type="P/T net">
<token id="Default" enabled="true" red="0" green="0" blue="0"/>
<place id="P0"><graphics><position x="105.0" y="180.0"/></graphics>
<name><value>P0</value><graphics><offset x="0.0" y="0.0"/></graphics></name>
<initialMarking><value>Default,2</value><graphics><offset x="0.0" y="0.0"/></graphics></initialMarking>
<capacity><value>0</value></capacity></place>
<place id="P1"><initialMarking><value>Default,0</value></initialMarking><capacity><value>0</value></capacity></place>
<transition id="T0"><name><value>T0</value></name><timed><value>false</value></timed></transition>
<arc id="P0 to T0" source="P0" target="T0"><inscription><value>Default,1</value></inscription>
<tagged><value>false</value></tagged><arcpath id="000" x="131" y="192" curvePoint="false"/>
<type value="normal"/></arc>
<arc id="P1 to T0" source="P1" target="T0"><inscription><value>Default,4</value></inscription><type value="inhibitor"/></arc>
<arc id="T0 to P1" source="T0" target="P1"><type value="normal"/></arc>
</net></pnml>)",
         net(2, 1, {1, -4}, {0, 1}, {2, 0})},
        // The arc kind as an attribute, and parallel ordinary arcs that add up.
        {"TypeAttributeAndParallelArcs", std::string(pnmlHead) + R"(
  <net id="n" type="http://www.pnml.org/version-2009/grammar/ptnet"><page id="g">
    <transition id="t"/><place id="p"/><place id="q"/>
    <arc id="1" source="p" target="t" type="inhibitor"/>
    <arc id="2" source="q" target="t"><inscription><text> 2 </text></inscription></arc>
    <arc id="3" source="q" target="t"><inscription><text>5</text></inscription></arc>
  </page></net>
</pnml>)",
         net(2, 1, {-1, 7}, {0, 0}, {0, 0})},
        // Arcs without an id still add up by their pair.
        {"IdlessParallelArcs", std::string(pnmlHead) + R"(
  <net id="n" type="http://www.pnml.org/version-2009/grammar/ptnet"><page id="g">
    <place id="p"/><transition id="t"/><place id="q"/>
    <arc source="p" target="t"><inscription><text>2</text></inscription></arc>
    <arc source="p" target="t"><inscription><text>3</text></inscription></arc>
    <arc source="t" target="q"/><arc source="t" target="q"/>
    <arc source="q" target="t"><type value="inhibitor"/></arc>
  </page></net>
</pnml>)",
         net(2, 1, {5, -1}, {0, 2}, {0, 0})},
    };
}

class PnmlHandNets : public testing::TestWithParam<HandNet>
{};

// The expected matrices are the oracle for both the net and the description. The round trip starts
// from the net just read, because the file itself would not come back: names, pages and references
// are not part of a NetDescription.
TEST_P(PnmlHandNets, ReadToTheWorkedOutNetAndBack)
{
    const HandNet& hand = GetParam();
    const petri::PnmlReadResult read = petri::readPnml(hand.xml, "hand.pnml");
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_TRUE(sameNet(read.net, hand.expected)) << show(read.net);
    EXPECT_TRUE(sameNet(readText(read.description), hand.expected)) << read.description;
    expectRoundTrip(read.net);
}

// The last argument takes each test's name from its case instead of its number, so a failure tells
// which file it was.
INSTANTIATE_TEST_SUITE_P(Published, PnmlHandNets, testing::ValuesIn(handNets()),
                         [](const auto& info) { return std::string(info.param.name); });

// A chain of references that every arc goes through: 10^4 references and 10^4
// arcs, each walking the whole chain unless the ends are remembered.
TEST(PnmlReferences, ALongChainUsedByManyArcs)
{
    // r0 stands for the place itself; the loop below lets each further reference point at the one
    // before it, up to r9999.
    std::string objects =
        "<place id=\"p\"/><transition id=\"t\"/><referencePlace id=\"r0\" ref=\"p\"/>";
    const int chain = 10000;
    for (int k = 1; k < chain; ++k)
        objects += "<referencePlace id=\"r" + std::to_string(k) + "\" ref=\"r" +
                   std::to_string(k - 1) + "\"/>";
    // All arcs leave from the far end of the chain. Walked anew for each arc, that would be 10^4 *
    // 10^4 = 10^8 steps. The arcs have different ids but the same pair of nodes, so their weights
    // of 1 add up.
    for (int k = 0; k < chain; ++k)
        objects += "<arc id=\"a" + std::to_string(k) + "\" source=\"r" + std::to_string(chain - 1) +
                   "\" target=\"t\"/>";
    const std::string xml =
        std::string(pnmlHead) +
        "<net id=\"n\" type=\"http://www.pnml.org/version-2009/grammar/ptnet\"><page id=\"g\">" +
        objects + "</page></net></pnml>";
    // Should the file outgrow the import's limit, it would be refused for its size and the
    // references would not be tested.
    ASSERT_LT(xml.size(), petri::PnmlSizeLimit);
    const petri::PnmlReadResult read = petri::readPnml(xml, "chain.pnml");
    ASSERT_TRUE(read.ok()) << read.error;
    // The place and the transition are the whole net, and 10000 parallel arcs of weight 1 make one
    // entry of 10000.
    EXPECT_TRUE(sameNet(read.net, net(1, 1, {chain}, {0}, {0}))) << show(read.net);
}

// ---- The comment line ----

TEST(PnmlDescription, CommentCarriesNoKeyword)
{
    const NetDescription small = net(1, 1, {1}, {1}, {1});
    const std::string xml = petri::writePnml(small, "n").xml;
    // File names that contain the keywords in mixed case, a line break, or a control character.
    // Cutting one IN out of IIINNN leaves IINN, which holds IN again, so a single pass of cutting
    // would not be enough.
    for (const char* source : {"inhibitor.pnml", "Marks-In-Out-Pos-Per.pnml", "pOsItIoN.xml",
                               "ppoOSS\nIN.pnml", "Сеть.pnml", "i\x01n.pnml", "IIINNN"}) {
        SCOPED_TRACE(source);
        const petri::PnmlReadResult read = petri::readPnml(xml, source);
        ASSERT_TRUE(read.ok()) << read.error;
        const std::string& text = read.description;
        // The description opens with the comment, which reaches to the first CR LF.
        const std::string comment = text.substr(0, text.find("\r\n"));
        std::string upper = comment;
        // Only the ASCII letters are raised, by hand, so the Windows-1251 bytes of Cyrillic
        // letters stay as they are and the locale has no say.
        for (char& c : upper)
            c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
        for (const char* keyword : {"POS", "PER", "IN", "OUT", "MARKS"})
            EXPECT_EQ(upper.find(keyword), std::string::npos) << keyword << " in " << comment;
        EXPECT_EQ(comment.find('\n'), std::string::npos);
        // The net must start right behind the comment; the 2 is for the CR and LF between them. A
        // line break that got in from the file name would move it.
        EXPECT_EQ(text.find("Pos 1,\r\n"), comment.size() + 2);
        EXPECT_TRUE(sameNet(readText(text), small));
    }
    // Cyrillic text stays, in Windows-1251.
    EXPECT_EQ(petri::descriptionComment("Сеть"), "\xD1\xE5\xF2\xFC");
}

TEST(PnmlDescription, ALongNameGivesWayToTheNet)
{
    // 12 places, one transition: about 90 bytes of net; a 480-byte name does not fit beside it.
    NetDescription d = net(12, 1, Ints(12, 1), Ints(12, 0), Ints(12, 3));
    const petri::PnmlReadResult read =
        petri::readPnml(petri::writePnml(d, "n").xml, std::string(480, 'x') + ".pnml");
    ASSERT_TRUE(read.ok()) << read.error;
    // The name is what gives way: 480 bytes and about 90 of net come to some 570, over the limit
    // of 512, and the import still has to succeed with a comment that leaves the name out.
    EXPECT_LE(read.description.size(), petri::DescriptionLimit);
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the text begins with these bytes.
    EXPECT_EQ(read.description.rfind("\xC8\xEC\xEF\xEE\xF0\xF2 \xE8\xE7 PNML\r\n", 0), 0u);
}

// ---- Refusals ----

struct Refused
{
    // Also the suffix of the test's name, so only letters, digits and underscores, and no two
    // alike.
    const char* name;
    std::string xml;
    const char* message; // a part of the message
};

// Some of these files are megabytes long or hold zero bytes, so test listings show the name alone.
void PrintTo(const Refused& r, std::ostream* os)
{
    *os << r.name;
}

std::string ptnet(const std::string& objects)
{
    return std::string(pnmlHead) +
           "<net id=\"n\" type=\"http://www.pnml.org/version-2009/grammar/ptnet\"><page id=\"g\">" +
           objects + "</page></net></pnml>";
}

// The smallest pair of nodes an arc can join. Cases that add an arc to it have that arc as the
// only thing to object to.
const std::string pt = "<place id=\"p\"/><transition id=\"t\"/>";

// Places without arcs around one transition. At 130 and 121 places the net is countable but its
// description would be too long; at 600 the number of places is itself refused. 121 is chosen for
// its grammar as well: in Russian a number ending in 1 takes the singular, hence "позиции" and not
// "позиций".
std::string manyPlaces(int count)
{
    std::string objects = "<transition id=\"t\"/>";
    for (int p = 0; p < count; ++p)
        objects += "<place id=\"p" + std::to_string(p) + "\"/>";
    return ptnet(objects);
}

// Little-endian UTF-32: each ASCII character is followed by three zero bytes, so the argument must
// be plain ASCII. The mark is built with its length given, since its zeros would end a C string.
// Its first two bytes are also the whole mark of UTF-16, so only all four tell the two apart.
std::string utf32(const std::string& ascii, bool mark)
{
    std::string out = mark ? std::string("\xFF\xFE\0\0", 4) : std::string();
    for (char c : ascii)
        out += std::string(1, c) + std::string(3, '\0');
    return out;
}

// "<pnml><net/></pnml>" in EBCDIC (code page 037), byte by byte.
const std::string ebcdicPnml = "\x4C\x97\x95\x94\x93\x6E\x4C\x95\x85\xA3\x61\x6E\x4C\x61"
                               "\x97\x95\x94\x93\x6E";

// Each page is closed again and has its own id, so the depth is the only thing wrong with the
// file.
std::string nestedPages(int depth)
{
    std::string xml = std::string(pnmlHead) +
                      "<net id=\"n\" type=\"http://www.pnml.org/version-2009/grammar/ptnet\">";
    for (int k = 0; k < depth; ++k)
        xml += "<page id=\"g" + std::to_string(k) + "\">";
    for (int k = 0; k < depth; ++k)
        xml += "</page>";
    return xml + "</net></pnml>";
}

std::vector<Refused> refusals()
{
    // Eleven levels of ten references each: 10^11 copies of "ha" if expanded.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE pnml [\n<!ENTITY l0 \"ha\">\n";
    // l1 is ten times l0, l2 ten times l1, and so on to l11. The file stays tiny, but its one
    // place name would grow to about 200 GB, so the refusal has to come before any entity is
    // expanded.
    for (int k = 1; k < 12; ++k) {
        std::string ten;
        for (int r = 0; r < 10; ++r)
            ten += "&l" + std::to_string(k - 1) + ";";
        laughs += "<!ENTITY l" + std::to_string(k) + " \"" + ten + "\">\n";
    }
    laughs += "]>\n<pnml><net id=\"n\" type=\"P/T net\"><place id=\"p\"><name><text>&l11;"
              "</text></name></place></net></pnml>";

    return {
        {"Capacity", ptnet("<place id=\"p\"><capacity><text>5</text></capacity></place>"),
         "ёмкость 5"},
        {"ColouredNetType",
         std::string(pnmlHead) +
             "<net id=\"n\" type=\"http://www.pnml.org/version-2009/grammar/symmetricnet\">"
             "<page id=\"g\"/></net></pnml>",
         "symmetricnet"},
        {"SortedPlace", ptnet("<place id=\"p\"><type><structure/></type></place>"), "цветная"},
        {"HighLevelInscription",
         ptnet(pt + "<arc id=\"a\" source=\"p\" target=\"t\"><hlinscription/></arc>"),
         "hlinscription"},
        {"ArcWeightZero",
         ptnet(pt + "<arc id=\"a\" source=\"p\" target=\"t\"><inscription><text>0</text>"
                    "</inscription></arc>"),
         "равен 0"},
        {"WeightNotANumber",
         ptnet(pt + "<arc id=\"a\" source=\"p\" target=\"t\"><inscription><text>2.5</text>"
                    "</inscription></arc>"),
         "«2.5»"},
        {"WeightTooLarge",
         ptnet(pt + "<arc id=\"a\" source=\"p\" target=\"t\"><inscription><text>2147483648"
                    "</text></inscription></arc>"),
         "«2147483648»"},
        {"ReadArc",
         ptnet(pt + "<arc id=\"a\" source=\"p\" target=\"t\"><type value=\"read\"/></arc>"),
         "проверочная"},
        {"ReadArcAsALabel",
         ptnet(pt + "<arc id=\"a\" source=\"p\" target=\"t\"><type><text>test</text></type></arc>"),
         "проверочная"},
        {"ResetArc",
         ptnet(pt + "<arc id=\"a\" source=\"p\" target=\"t\"><type value=\"reset\"/></arc>"),
         "сбрасывающая"},
        {"InhibitorOutOfATransition",
         ptnet(pt + "<arc id=\"a\" source=\"t\" target=\"p\"><type value=\"inhibitor\"/></arc>"),
         "от перехода"},
        {"InhibitorBesideAnOrdinaryArc",
         ptnet(pt + "<arc id=\"a\" source=\"p\" target=\"t\"/><arc id=\"b\" source=\"p\" "
                    "target=\"t\"><type value=\"inhibitor\"/></arc>"),
         "ингибиторная"},
        {"NegativeMarking",
         ptnet("<place id=\"p\"><initialMarking><text>-1</text></initialMarking></place>"), "«-1»"},
        {"PlaceToPlace",
         ptnet("<place id=\"p\"/><place id=\"q\"/><arc id=\"a\" source=\"p\" "
               "target=\"q\"/>"),
         "две позиции"},
        {"DanglingArc", ptnet(pt + "<arc id=\"a\" source=\"p\" target=\"nowhere\"/>"), "«nowhere»"},
        {"ReferenceLoop",
         ptnet(pt + "<referencePlace id=\"r1\" ref=\"r2\"/><referencePlace id=\"r2\" ref=\"r1\"/>"
                    "<arc id=\"a\" source=\"r1\" target=\"t\"/>"),
         "круг"},
        {"ReferenceToTheWrongKind",
         ptnet(pt +
               "<referencePlace id=\"r\" ref=\"t\"/><arc id=\"a\" source=\"r\" target=\"t\"/>"),
         "указывает на переход"},
        {"DuplicateId", ptnet("<place id=\"p\"/><transition id=\"p\"/>"), "дважды"},
        {"TwoNets",
         std::string(pnmlHead) + "<net id=\"a\" type=\"P/T net\"/><net id=\"b\" type=\"P/T net\"/>"
                                 "</pnml>",
         "2 сети;"},
        {"NoNet", std::string(pnmlHead) + "</pnml>", "нет ни одной сети"},
        {"NotPnml", "<?xml version=\"1.0\"?><svg/>", "«svg»"},
        {"TooLargeADescription", manyPlaces(130), "допустимо не больше 512"},
        {"CountsInTheirForms", manyPlaces(121),
         "из 121 позиции и 1 перехода даже в самой короткой записи заняло бы 738 байт"},
        {"TooManyPlaces", manyPlaces(600), "больше 512 позиций"},
        {"Malformed", "<?xml version=\"1.0\"?>\n<pnml>\n  <net id=\"n\">\n</pnml>",
         "строке 4, столбце"},
        {"Empty", "", "Файл пуст"},
        {"BinaryJunk", std::string("\x00\xff\xfe\x01<<<", 8), "XML"},
        {"BillionLaughs", laughs, "<!DOCTYPE>"},
        {"ExternalEntity",
         "<?xml version=\"1.0\"?><!DOCTYPE pnml [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<pnml><net id=\"n\" type=\"P/T net\"><place id=\"&x;\"/></net></pnml>",
         "<!DOCTYPE>"},
        {"ExternalDtd",
         "<?xml version=\"1.0\"?><!DOCTYPE pnml SYSTEM \"http://example.org/pnml.dtd\"><pnml/>",
         "<!DOCTYPE>"},
        {"UndeclaredEntity", ptnet("<place id=\"&nothing;\"/>"), "неизвестную сущность"},
        {"DeepNesting", std::string(pnmlHead) + std::string(100000, '<') + "a", "XML"},
        {"TooLargeAFile", std::string(petri::PnmlSizeLimit + 1, ' '), "4 МБ"},
        // Arcs meet by their pair of place and transition, with an id or without.
        {"IdlessOrdinaryBesideAnInhibitor",
         ptnet(pt + "<arc source=\"p\" target=\"t\"/><arc source=\"p\" target=\"t\">"
                    "<type value=\"inhibitor\"/></arc>"),
         "ингибиторная"},
        {"IdlessInhibitorBeforeAnOrdinaryArc",
         ptnet(pt + "<arc source=\"p\" target=\"t\"><type value=\"inhibitor\"/></arc>"
                    "<arc source=\"p\" target=\"t\"/>"),
         "одна из них ингибиторная"},
        {"TwoIdlessInhibitors",
         ptnet(pt + "<arc source=\"p\" target=\"t\"><inscription><text>2</text></inscription>"
                    "<type value=\"inhibitor\"/></arc><arc source=\"p\" target=\"t\">"
                    "<inscription><text>5</text></inscription><type value=\"inhibitor\"/></arc>"),
         "две ингибиторные дуги, без id (строка 3) и без id (строка 3)"},
        {"TwoInhibitorsWithIds",
         ptnet(pt + "<arc id=\"a\" source=\"p\" target=\"t\"><type value=\"inhibitor\"/></arc>"
                    "<arc id=\"b\" source=\"p\" target=\"t\"><type value=\"inhibitor\"/></arc>"),
         "две ингибиторные дуги, «a» и «b»"},
        {"DuplicateArcIds",
         ptnet(pt + "<arc id=\"a\" source=\"p\" target=\"t\"/><arc id=\"a\" source=\"t\" "
                    "target=\"p\"/>"),
         "«a» встречается дважды"},
        {"ArcIdOfAPlace", ptnet(pt + "<arc id=\"p\" source=\"p\" target=\"t\"/>"),
         "«p» встречается дважды"},
        {"PageIdOfATransition", ptnet(pt + "<page id=\"t\"/>"), "«t» встречается дважды"},
        // What is wrong with a file that is no PNML at all.
        {"NotXmlAtAll", "hello, world", "Это не XML"},
        {"OnlyBlanks", "  \r\n\t ", "только пробелы"},
        {"Utf32WithItsMark", utf32("<pnml/>", true), "кодировке UTF-32"},
        {"Utf32WithoutAMark", utf32("<?xml version=\"1.0\"?><pnml/>", false), "кодировке UTF-32"},
        {"EbcdicWithoutADeclaration", ebcdicPnml, "кодировке EBCDIC"},
        {"AnEncodingOfNoName", "<?xml version=\"1.0\" encoding=\"EBCDIC\"?><pnml/>",
         "Кодировка «EBCDIC»"},
        {"PnmlBeforeTheStandard",
         "<pnml xmlns=\"http://www.informatik.hu-berlin.de/top/pnml/ptNetb\"><net id=\"n\" "
         "type=\"http://www.informatik.hu-berlin.de/top/pntd/ptNetb\"/></pnml>",
         "пространства имён «http://www.informatik.hu-berlin.de/top/pnml/ptNetb»"},
        {"NestedTooDeep", nestedPages(20000), "вложены друг в друга глубже 256 уровней"},
        {"ParserLinesPast65535", std::string(pnmlHead) + std::string(70000, '\n') + "<net></pnml>",
         "в строке 70003"},
        {"ReaderLinesPast65535",
         ptnet(pt + std::string(70000, '\n') +
               "<arc id=\"a\" source=\"p\" target=\"t\"><inscription><text>0</text>"
               "</inscription></arc>"),
         "(строка 70003)"},
    };
}

class PnmlRefusals : public testing::TestWithParam<Refused>
{};

// The message must name the cause, and the description must be empty, so that a caller cannot pick
// up half a net from a refused file.
TEST_P(PnmlRefusals, SayWhatAndHowMuch)
{
    const Refused& refused = GetParam();
    const petri::PnmlReadResult read = petri::readPnml(refused.xml, "f.pnml");
    ASSERT_FALSE(read.ok()) << read.description;
    EXPECT_NE(read.error.find(refused.message), std::string::npos) << read.error;
    EXPECT_TRUE(read.description.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, PnmlRefusals, testing::ValuesIn(refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

// -2^31 shuts its transition for good; a PNML threshold of 2^31 would shut
// nothing. Both directions refuse it rather than turn it around.
TEST(PnmlInhibitorThreshold, TwoToThe31IsRefusedBothWays)
{
    // In has one transition and two places, so the extreme value belongs to P2, which the message
    // must name together with the value. No XML may be left behind by the refusal.
    const petri::PnmlWriteResult written = petri::writePnml(
        net(2, 1, {0, std::numeric_limits<std::int32_t>::min()}, {0, 0}, {0, 0}), "n");
    EXPECT_FALSE(written.ok());
    EXPECT_TRUE(written.xml.empty());
    EXPECT_NE(written.error.find("-2147483648 для позиции P2"), std::string::npos) << written.error;

    const std::string file = std::string(pnmlHead) + R"(
  <net id="n" type="http://www.pnml.org/version-2009/grammar/ptnet"><page id="g">
    <place id="p"/><transition id="t"/>
    <arc id="i" source="p" target="t"><inscription><text>2147483648</text></inscription>
      <type value="inhibitor"/></arc>
  </page></net>
</pnml>)";
    // Token counts are 32-bit and signed, so no place can hold 2147483648 tokens and the threshold
    // would never be reached. Stored as an entry it would turn into -2147483648, the value that
    // means the opposite.
    const petri::PnmlReadResult read = petri::readPnml(file, "f.pnml");
    EXPECT_FALSE(read.ok());
    EXPECT_NE(read.error.find("Порог ингибиторной дуги «i» — 2147483648 (строка 6)"),
              std::string::npos)
        << read.error;
    EXPECT_NE(read.error.find("ничего не запрещает"), std::string::npos) << read.error;

    // One less is the largest threshold, and it comes back.
    const std::string fits = std::regex_replace(file, std::regex("2147483648"), "2147483647");
    const petri::PnmlReadResult largest = petri::readPnml(fits, "f.pnml");
    ASSERT_TRUE(largest.ok()) << largest.error;
    // The threshold 2147483647 is stored with its sign turned, and -2147483647 still fits in an
    // entry.
    EXPECT_EQ(largest.net.InArcs, Ints{-2147483647});
}

// libxml2's encoding converters print to stderr unless told not to.
TEST(PnmlMessages, NothingGoesToStandardError)
{
    // Redirects the file descriptor and not just the C++ stream, so whatever a library prints
    // through stderr or writes to descriptor 2 lands in a temporary file. Standard error is
    // replaced for the whole process while the object lives.
    struct CapturedStderr
    {
        FILE* sink = std::tmpfile();
        int saved = -1;
        CapturedStderr()
        {
            // Anything still buffered belongs to the real standard error and must leave before the
            // descriptor is switched.
            std::fflush(stderr);
            saved = dup(2);
            dup2(fileno(sink), 2);
        }
        ~CapturedStderr()
        {
            // Flushed while descriptor 2 still leads to the sink, so captured output does not turn
            // up on the restored stream. Then the old target is put back and its spare descriptor
            // is closed, so none is leaked.
            std::fflush(stderr);
            dup2(saved, 2);
            close(saved);
            std::fclose(sink);
        }
        long size() const
        {
            // Buffered output is pushed out first, or it would be missing from the count. The end
            // of the file then gives the number of bytes captured so far.
            std::fflush(stderr);
            std::fseek(sink, 0, SEEK_END);
            return std::ftell(sink);
        }
    };
    // Kept outside the block so that the result is compared after standard error is back in place.
    long written = 0;
    {
        const CapturedStderr captured;
        // Inputs that the parser or its converters complain about: UTF-32 with and without its
        // mark, EBCDIC, an unknown encoding, an undeclared entity, pages nested past 256 levels,
        // and the bytes C3 28, where C3 opens a two-byte UTF-8 character that 28 cannot complete.
        // Each must still be refused, in the returned message.
        for (const std::string& bytes :
             {utf32("<?xml version=\"1.0\"?><pnml/>", false), utf32("<pnml/>", true), ebcdicPnml,
              std::string("<pnml>\xC3\x28</pnml>"), nestedPages(300),
              std::string("<?xml version=\"1.0\" encoding=\"EBCDIC\"?><pnml/>"),
              ptnet("<place id=\"&x;\"/>")})
            EXPECT_FALSE(petri::readPnml(bytes, "f.pnml").ok());
        // Has to be read before the block ends, because the destructor closes the sink.
        written = captured.size();
    }
    EXPECT_EQ(written, 0);
}

// Descriptions Korvala reads, exported and imported again, come back: the
// examples, the issue's 511 bytes (one place, 120 transitions), and random
// ones written here on one line, many of them close to 512 bytes.
TEST(PnmlRoundTrip, EveryDescriptionThatFitsComesBack)
{
    std::vector<std::string> texts;
    for (const auto& entry : fs::directory_iterator(KORVALA_EXAMPLES_DIR)) {
        if (entry.path().extension() == ".dbr") {
            std::ifstream in(entry.path(), std::ios::binary);
            texts.push_back(
                petri::editorBytes(std::string{std::istreambuf_iterator<char>(in), {}}));
        }
    }
    std::string in, out;
    // Transitions take a token and give one back by turns: the first has In 1 and Out 0, the
    // second the reverse. Each list is 120 digits and 119 commas, 239 bytes.
    for (int t = 0; t < 120; ++t) {
        in += std::string(t ? "," : "") + (t % 2 == 0 ? "1" : "0");
        out += std::string(t ? "," : "") + (t % 2 == 0 ? "0" : "1");
    }
    texts.push_back("Pos 1,Per 120,In{" + in + "},Out{" + out + "},Marks{3}");
    // 17 bytes up to the In list, 239 for it, 6 between the lists, 239 for Out, 8 up to the
    // marking, its one digit and the closing brace: 511. The assertion keeps a change of the text
    // from moving the case away from the limit.
    ASSERT_EQ(texts.back().size(), 511u);
    testing_support::SplitMix random(5120);
    int nearTheLimit = 0;
    // Runs until there are 400 texts in all, counting the examples and the long one. A text that
    // is too long is thrown away and does not count, so the number of draws is open but the number
    // of cases is not.
    while (texts.size() < 400) {
        // Large shapes are mostly lost: 14 by 14 gives 196 entries in each matrix, and at two
        // bytes apiece the two matrices alone take over 780. What remains are the small nets and
        // the ones that just fit.
        const int P = random.between(1, 14), T = random.between(1, 14);
        const auto entry = [&](bool inhibitors) {
            const int kind = random.between(0, 19);
            // Out of twenty draws, 0 to 11 give a zero, 12 to 16 a weight up to 3, 17 and 18 any
            // weight up to the largest an entry can hold, and 19 a number up to 9, which becomes
            // an inhibitor in the In matrix. Out and Marks pass false and so stay free of negative
            // numbers.
            return kind < 12   ? std::string("0")
                   : kind < 17 ? std::to_string(random.between(1, 3))
                   : kind < 19
                       ? std::to_string(random.between(1, 2147483647))
                       : std::string(inhibitors ? "-" : "") + std::to_string(random.between(1, 9));
        };
        // Written with spaces and line ends, so it is longer than it needs to be and the import
        // does not have to return the same text, only the same net.
        std::string text =
            "Pos " + std::to_string(P) + ",\r\nPer " + std::to_string(T) + ",\r\nIn {";
        for (int k = 0; k < P * T; ++k)
            text += (k ? "," : "") + entry(true);
        text += "},\r\nOut {";
        for (int k = 0; k < P * T; ++k)
            text += (k ? "," : "") + entry(false);
        text += "},\r\nMarks {";
        for (int p = 0; p < P; ++p)
            text += (p ? "," : "") + entry(false);
        text += "}";
        if (text.size() > petri::DescriptionLimit)
            continue;
        // Adds one for a text of more than 450 bytes. The check after the loop makes sure that
        // enough of them were drawn for the limit to be put to the test.
        nearTheLimit += text.size() > 450;
        texts.push_back(text);
    }
    EXPECT_GT(nearTheLimit, 20);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const NetDescription original = readText(text);
        const petri::PnmlWriteResult written = petri::writePnml(original, "n");
        ASSERT_TRUE(written.ok()) << written.error;
        // A name of 300 characters does not fit beside a long description: with 450 bytes of net
        // it would come to 750. The import has to give up the name there and not the net.
        const petri::PnmlReadResult read =
            petri::readPnml(written.xml, std::string(300, 'x') + ".pnml");
        ASSERT_TRUE(read.ok()) << read.error;
        EXPECT_LE(read.description.size(), petri::DescriptionLimit);
        EXPECT_TRUE(sameNet(readText(read.description), original)) << read.description;
    }
}

// Places without arcs: from some count on even the shortest text passes 512
// bytes, and the refusal names exactly how long it would be.
TEST(PnmlDescription, ARefusalNamesTheShortestLength)
{
    // Both counters must end above zero. This shows that the range from 60 to 110 places really
    // crosses the limit and that neither branch went untested.
    int fitted = 0, refused = 0;
    for (int places = 60; places <= 110; ++places) {
        SCOPED_TRACE(places);
        const NetDescription d = net(places, 1, Ints(std::size_t(places), 0),
                                     Ints(std::size_t(places), 0), Ints(std::size_t(places), 1));
        // The length of the shortest text decides which outcome is expected, and on refusal the
        // same number has to stand in the message.
        const std::size_t shortest = petri::writeShortestDescription(d).size();
        const petri::PnmlReadResult read = petri::readPnml(petri::writePnml(d, "n").xml, "f");
        if (shortest <= petri::DescriptionLimit) {
            ++fitted;
            ASSERT_TRUE(read.ok()) << read.error;
            EXPECT_LE(read.description.size(), petri::DescriptionLimit);
            continue;
        }
        ++refused;
        ASSERT_FALSE(read.ok());
        EXPECT_NE(read.error.find("заняло бы " + std::to_string(shortest) + " байт"),
                  std::string::npos)
            << read.error;
        // The word is cut before its ending because the ending changes with the number: 61 takes
        // "позиции" and 62 takes "позиций".
        EXPECT_NE(read.error.find("из " + std::to_string(places) + " позиц"), std::string::npos)
            << read.error;
    }
    EXPECT_GT(fitted, 0);
    EXPECT_GT(refused, 0);
}

// ---- Real models: large files, read from the file as the parser goes ----

// A ring of n places with one token, n transitions passing it on with
// random weights, some inhibitor arcs (one beside an ordinary arc), ids and
// names, and a tool's block of padding that makes the file larger than the
// import's 4 MB. The test's own lists are the oracle.
struct Ring
{
    std::string xml;
    std::vector<petri::PnmlArcs> arcs; // by transition, then place
    std::vector<std::int32_t> marks;
};

Ring ring(int n, std::size_t padding)
{
    // The seed is fixed, so a ring of a given size always has the same weights, whatever the
    // padding.
    testing_support::SplitMix random(15909);
    Ring r;
    std::string objects;
    for (int p = 0; p < n; ++p) {
        // Only the first place is marked, with a number of tokens that may go up to the largest an
        // entry can hold.
        r.marks.push_back(p == 0 ? random.between(1, 2147483647) : 0);
        objects += "<place id=\"p" + std::to_string(p) + "\"><name><text>Позиция " +
                   std::to_string(p) + "</text></name><initialMarking><text>" +
                   std::to_string(r.marks.back()) + "</text></initialMarking></place>\n";
    }
    for (int t = 0; t < n; ++t) {
        objects += "<transition id=\"t" + std::to_string(t) + "\"><name><text>move " +
                   std::to_string(t) + "</text></name></transition>\n";
        // The last transition closes the ring: with n = 3000, t = 2999 takes from place 2999 and
        // gives to place 0.
        const int from = t, to = (t + 1) % n;
        const std::int32_t in = random.between(1, 2147483647), out = random.between(1, 9);
        // One record stands for a transition and a place together and carries all weights between
        // them. In a ring of one place both arcs meet in the same record, so its out weight is set
        // here and no second record is added below.
        petri::PnmlArcs arcs{t, from, in, 0, from == to ? out : 0};
        objects += "<arc id=\"i" + std::to_string(t) + "\" source=\"p" + std::to_string(from) +
                   "\" target=\"t" + std::to_string(t) + "\"><inscription><text>" +
                   std::to_string(in) + "</text></inscription></arc>\n";
        objects += "<arc id=\"o" + std::to_string(t) + "\" source=\"t" + std::to_string(t) +
                   "\" target=\"p" + std::to_string(to) + "\"><inscription><text>" +
                   std::to_string(out) + "</text></inscription></arc>\n";
        std::vector<petri::PnmlArcs> of{arcs};
        if (from != to)
            of.push_back({t, to, 0, 0, out});
        // Transitions 3, 10, 17 and so on get an inhibitor. It goes into of[0], which is still the
        // place taken from, so this must come before the sort.
        if (t % 7 == 3) {
            // An inhibitor on the place it takes from, beside the ordinary arc.
            of[0].inhibitor = random.between(1, 2147483647);
            objects += "<arc id=\"h" + std::to_string(t) + "\" source=\"p" + std::to_string(from) +
                       "\" target=\"t" + std::to_string(t) + "\"><inscription><text>" +
                       std::to_string(of[0].inhibitor) +
                       "</text></inscription><type value=\"inhibitor\"/></arc>\n";
        }
        // Only the last transition needs it: its places are n - 1 and then 0, while the list is
        // kept by rising place within a transition.
        std::sort(of.begin(), of.end(),
                  [](const auto& a, const auto& b) { return a.place < b.place; });
        r.arcs.insert(r.arcs.end(), of.begin(), of.end());
    }
    // Grows in whole pieces until it has at least the requested size, and with 0 it is just an
    // empty block. The position elements and comments in it belong to the tool's data, so they
    // must not disturb what is read.
    std::string pad = "<toolspecific tool=\"padding\" version=\"1\">";
    while (pad.size() < padding)
        pad += "<graphics><position x=\"1\" y=\"2\"/></graphics><!-- . -->\n";
    pad += "</toolspecific>\n";
    // The padding goes in twice, once under the net and once on the page, so 2'500'000 bytes asked
    // for make a file of more than 5'000'000.
    r.xml = std::string(pnmlHead) + "<net id=\"ring\" type=\"" + petri::PtNetType + "\">" + pad +
            "<page id=\"g\">" + pad + objects + "</page></net></pnml>\n";
    return r;
}

// Compares in order, so both lists must be sorted by transition and then by place. Given both ends
// of both ranges, std::equal also returns false when the lengths differ.
bool sameArcs(const std::vector<petri::PnmlArcs>& a, const std::vector<petri::PnmlArcs>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.transition == y.transition && x.place == y.place && x.in == y.in &&
               x.inhibitor == y.inhibitor && x.out == y.out;
    });
}

// The file through a FILE*, as the analysis reads it.
petri::PnmlNetResult readThroughFile(const std::string& bytes, const petri::PnmlLimits& limits)
{
    FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Needed between writing and reading the same stream: it takes the position back to the start
    // and also pushes the written bytes out.
    std::rewind(file);
    petri::PnmlNetResult read = petri::readPnmlNet(file, limits);
    std::fclose(file);
    return read;
}

TEST(PnmlAtScale, ALargeNetReadsWholeForAnalysisOnly)
{
    const Ring r = ring(3000, 2'500'000);
    // The two assertions keep the file between the limits: too large for the import, small enough
    // for the analysis.
    ASSERT_GT(r.xml.size(), petri::PnmlSizeLimit);
    ASSERT_LT(r.xml.size(), petri::PnmlAnalysisSizeLimit);
    // The same bytes are read once from memory and once through a file, and both ways have to
    // match the test's own lists.
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        const petri::PnmlNetResult read =
            fromFile ? readThroughFile(r.xml, petri::PnmlAnalysisLimits)
                     : petri::readPnmlNet(r.xml, petri::PnmlAnalysisLimits);
        ASSERT_TRUE(read.ok()) << read.error;
        ASSERT_EQ(read.net.places.size(), 3000u);
        ASSERT_EQ(read.net.transitions.size(), 3000u);
        EXPECT_EQ(read.net.places[2999].id, "p2999");
        EXPECT_EQ(read.net.places[2999].name, "Позиция 2999");
        EXPECT_EQ(read.net.transitions[17].name, "move 17");
        EXPECT_EQ(read.net.marks, r.marks);
        EXPECT_TRUE(sameArcs(read.net.arcs, r.arcs));
    }
    // The import keeps its limits: 4 MB, and an ordinary arc beside an inhibitor is refused.
    const std::string tooLarge = petri::readPnmlNet(r.xml).error;
    EXPECT_NE(tooLarge.find("(4 МБ)"), std::string::npos) << tooLarge;
    // Without padding the size is no obstacle, and transition 3 already has an inhibitor beside
    // its ordinary arc. So the import's refusal can only be about that pair, and the analysis
    // limits must let the same file through.
    const Ring small = ring(40, 0);
    const std::string mixed = petri::readPnmlNet(small.xml).error;
    EXPECT_NE(mixed.find("одна из них ингибиторная"), std::string::npos) << mixed;
    EXPECT_TRUE(petri::readPnmlNet(small.xml, petri::PnmlAnalysisLimits).ok());
}

TEST(PnmlAtScale, AFileSaysWhatTheSameBytesSay)
{
    std::vector<std::string> files;
    for (const Refused& r : refusals())
        files.push_back(r.xml);
    for (const HandNet& hand : handNets())
        files.push_back(hand.xml);
    // Refused and accepted files go through both ways of reading. Errors, markings and arcs have
    // to agree in either case; for an accepted file both errors are empty.
    for (const std::string& xml : files) {
        const petri::PnmlNetResult bytes = petri::readPnmlNet(xml);
        const petri::PnmlNetResult file = readThroughFile(xml, {});
        // Only the first 300 bytes are shown, as one of the files is larger than 4 MB.
        EXPECT_EQ(file.error, bytes.error) << xml.substr(0, 300);
        EXPECT_EQ(file.net.marks, bytes.net.marks);
        EXPECT_TRUE(sameArcs(file.net.arcs, bytes.net.arcs));
    }
    // Blanks over many reads of the parser are not yet an empty file.
    const std::string late =
        std::string(100000, ' ') + "\n<pnml xmlns=\"" + petri::PnmlNamespace + "\"/>";
    // The blanks are followed by a proper root element without a net, so the right complaint is
    // the missing net. A reader that judged by its first block alone would call the file blank.
    EXPECT_NE(readThroughFile(late, {}).error.find("нет ни одной сети"), std::string::npos);
    EXPECT_NE(petri::readPnmlNet(late).error.find("нет ни одной сети"), std::string::npos);
    // A file larger than the limit is refused before it is read.
    const std::string file = readThroughFile(std::string(5000, ' '), {1000, 10, true}).error;
    // The file is nothing but blanks, so a message about its size, and not about blanks, shows
    // that the size was tested first. Both the real size and the limit passed in must be named.
    EXPECT_NE(file.find("5000 байт, больше допустимых 1000"), std::string::npos) << file;
}

} // namespace
