/*
 * Turns a net description into one PNML text, built by plain string appending. All refusals come
 * first: counts that do not match the matrices, a negative marking, or an input entry PNML cannot
 * express set an error and return before any text is made. After that places are written, then
 * transitions, then arcs, so that each arc names nodes already listed. Nodes are called P1, P2 and
 * T1, T2 from their position in the net, and the same numbering appears in the error texts.
 */
#include "petri/core/Pnml.h"

#include "platform/core/IntText.h"
#include "platform/core/Utf8.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace petri {

namespace {

// The bytes are repaired before the markup is escaped, so the loop may look at single chars: bytes
// of a longer UTF-8 sequence are 0x80 or above and pass through the default case unchanged.
std::string escaped(std::string_view raw)
{
    // A bad byte becomes "?", so the file stays UTF-8.
    const std::string text = platform::validUtf8(raw, "?");
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Control characters other than tab and line breaks are not XML.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out += '?';
            else
                out += c;
        }
    }
    return out;
}

std::string coordinate(double value)
{
    // NaN and infinity have no decimal form that a reader of coordinates would take, so they
    // become 0.
    if (!std::isfinite(value))
        value = 0;
    char text[40];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

void appendGraphics(std::string& xml, const std::vector<PnmlPoint>* points, std::size_t index)
{
    // A missing or too short position list is no error: the node is written without a graphics
    // element.
    if (points == nullptr || index >= points->size())
        return;
    const PnmlPoint& point = (*points)[index];
    xml += "        <graphics><position x=\"" + coordinate(point.x) + "\" y=\"" +
           coordinate(point.y) + "\"/></graphics>\n";
}

void appendArc(std::string& xml, int& arcNumber, const std::string& source,
               const std::string& target, std::int64_t weight, bool inhibitor)
{
    // The counter is raised before use and belongs to the caller, so ids run A1, A2 and on through
    // the whole net and stay unique.
    xml += "      <arc id=\"A" + std::to_string(++arcNumber) + "\" source=\"" + source +
           "\" target=\"" + target + "\">\n";
    xml += "        <inscription><text>" + std::to_string(weight) + "</text></inscription>\n";
    // For an inhibitor arc the inscription written above is the threshold: the count at which the
    // arc shuts the transition.
    if (inhibitor)
        xml += "        <type value=\"inhibitor\"/>\n";
    xml += "      </arc>\n";
}

} // namespace

PnmlWriteResult writePnml(const NetDescription& net, std::string_view netName,
                          const PnmlPositions* positions)
{
    PnmlWriteResult result;
    // Negative counts become 0 here so that the cast cannot turn them into huge sizes; the test
    // below still looks at the counts as given.
    const auto places = static_cast<std::size_t>(std::max(net.PosCount, 0));
    const auto transitions = static_cast<std::size_t>(std::max(net.PerCount, 0));
    // Vectors longer than needed are accepted, and their surplus entries are not read.
    if (net.PosCount < 0 || net.PerCount < 0 || net.Marks.size() < places ||
        net.InArcs.size() < places * transitions || net.OutArcs.size() < places * transitions) {
        result.error = "Сеть задана не полностью: число позиций или переходов не сходится с "
                       "матрицами и разметкой.";
        return result;
    }
    for (std::size_t p = 0; p < places; ++p) {
        if (net.Marks[p] < 0) {
            result.error = "В позиции P" + std::to_string(p + 1) + " " +
                           platform::intText(net.Marks[p]) +
                           " фишек; в PNML число фишек не бывает отрицательным.";
            return result;
        }
    }

    // Entries lie transition by transition. With 3 places, k = 7 is transition 7 / 3 + 1 = 3 and
    // place 7 % 3 + 1 = 2. Without places the loop does not run, so nothing is divided by 0.
    for (std::size_t k = 0; k < places * transitions; ++k) {
        // The lowest entry keeps its transition shut for good; as a threshold
        // of 2^31 the PNML inhibitor arc would never shut it.
        if (net.InArcs[k] == std::numeric_limits<std::int32_t>::min()) {
            result.error = "У перехода " + std::to_string(k / places + 1) + " входящая запись " +
                           platform::intText(net.InArcs[k]) + " для позиции P" +
                           std::to_string(k % places + 1) +
                           ": в описании она значит «переход не открывается никогда», а "
                           "ингибиторная дуга PNML с порогом 2147483648 не запрещала бы "
                           "ничего. Такую сеть в PNML не записать.";
            return result;
        }
    }

    // Nothing below can refuse the net, so a result with an error carries no half-written text.
    std::string& xml = result.xml;
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<pnml xmlns=\"" + std::string(PnmlNamespace) + "\">\n";
    xml += "  <net id=\"net1\" type=\"" + std::string(PtNetType) + "\">\n";
    xml += "    <name><text>" + escaped(netName) + "</text></name>\n";
    xml += "    <page id=\"page1\">\n";
    for (std::size_t p = 0; p < places; ++p) {
        const std::string id = "P" + std::to_string(p + 1);
        xml += "      <place id=\"" + id + "\">\n";
        xml += "        <name><text>" + id + "</text></name>\n";
        appendGraphics(xml, positions ? &positions->places : nullptr, p);
        // Zero is left out, since a PNML place without an initial marking holds no tokens.
        if (net.Marks[p] > 0)
            xml += "        <initialMarking><text>" + platform::intText(net.Marks[p]) +
                   "</text></initialMarking>\n";
        xml += "      </place>\n";
    }
    for (std::size_t t = 0; t < transitions; ++t) {
        xml += "      <transition id=\"T" + std::to_string(t + 1) + "\">\n";
        // The label the panel gives the transition's row.
        xml += "        <name><text>Переход " + std::to_string(t + 1) + "</text></name>\n";
        appendGraphics(xml, positions ? &positions->transitions : nullptr, t);
        xml += "      </transition>\n";
    }
    int arcNumber = 0;
    for (std::size_t t = 0; t < transitions; ++t) {
        const std::string transition = "T" + std::to_string(t + 1);
        for (std::size_t p = 0; p < places; ++p) {
            const std::string place = "P" + std::to_string(p + 1);
            // The sign picks the kind of arc: 2 gives an ordinary arc of weight 2, -3 an inhibitor
            // arc with threshold 3, and 0 none.
            const std::int64_t in = net.InArcs[t * places + p];
            if (in > 0)
                appendArc(xml, arcNumber, place, transition, in, false);
            else if (in < 0)
                appendArc(xml, arcNumber, place, transition, -in, true);
            // The model adds nothing for an output entry of 0 or less.
            const std::int64_t out = net.OutArcs[t * places + p];
            // Tested apart from the input entry, so a place that is both read and filled gets two
            // arcs, one each way.
            if (out > 0)
                appendArc(xml, arcNumber, transition, place, out, false);
        }
    }
    xml += "    </page>\n";
    xml += "  </net>\n";
    xml += "</pnml>\n";
    return result;
}

} // namespace petri
