// Where a node's label and note go: Graphviz places the shapes and routes the
// lines, but knows nothing of the texts drawn beside a shape, so lines may
// run through them. Each text tries a few places around its shape and takes
// the one that crosses the fewest lines and covers nothing else.

#include "layout/Scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace layout {

namespace {

struct Box
{
    double left, top, right, bottom;
    bool overlaps(const Box& o) const
    {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
};

Box boxAround(Point centre, double width, double height)
{
    return {centre.x - width / 2, centre.y - height / 2, centre.x + width / 2,
            centre.y + height / 2};
}

// Liang–Barsky: does the segment a-b meet the box?
bool crosses(Point a, Point b, const Box& box)
{
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.left, box.right - a.x, a.y - box.top, box.bottom - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    return true;
}

// Every route as short straight pieces, bucketed by a grid of cells so that
// a text looks only at the lines near it.
class Lines
{
public:
    static constexpr double Cell = 48;

    explicit Lines(const Scene& scene)
    {
        for (const SceneEdge& edge : scene.edges)
            addRoute(edge.points);
    }

    int crossings(const Box& box) const
    {
        int count = 0;
        std::vector<std::size_t> seen;
        for (long cx = cell(box.left); cx <= cell(box.right); ++cx)
            for (long cy = cell(box.top); cy <= cell(box.bottom); ++cy) {
                const auto found = m_cells.find(key(cx, cy));
                if (found == m_cells.end())
                    continue;
                for (const std::size_t s : found->second) {
                    if (std::find(seen.begin(), seen.end(), s) != seen.end())
                        continue;
                    seen.push_back(s);
                    count += crosses(m_pieces[s].first, m_pieces[s].second, box);
                }
            }
        return count;
    }

private:
    static long cell(double v) { return long(std::floor(v / Cell)); }
    static long long key(long x, long y)
    {
        return (static_cast<long long>(x) << 32) ^ (y & 0xffffffff);
    }

    void addPiece(Point a, Point b)
    {
        const std::size_t s = m_pieces.size();
        m_pieces.push_back({a, b});
        for (long cx = cell(std::min(a.x, b.x)); cx <= cell(std::max(a.x, b.x)); ++cx)
            for (long cy = cell(std::min(a.y, b.y)); cy <= cell(std::max(a.y, b.y)); ++cy)
                m_cells[key(cx, cy)].push_back(s);
    }

    void addRoute(const std::vector<Point>& points)
    {
        if (points.size() < 2)
            return;
        Point last = points.front();
        std::size_t i = 1;
        for (; i + 2 < points.size(); i += 3) {
            const Point* p = &points[i - 1];
            for (int step = 1; step <= 8; ++step) {
                const double t = step / 8.0, u = 1 - t;
                const Point at{u * u * u * p[0].x + 3 * u * u * t * p[1].x +
                                   3 * u * t * t * p[2].x + t * t * t * p[3].x,
                               u * u * u * p[0].y + 3 * u * u * t * p[1].y +
                                   3 * u * t * t * p[2].y + t * t * t * p[3].y};
                addPiece(last, at);
                last = at;
            }
        }
        for (; i < points.size(); ++i) {
            addPiece(last, points[i]);
            last = points[i];
        }
    }

    std::vector<std::pair<Point, Point>> m_pieces;
    std::unordered_map<long long, std::vector<std::size_t>> m_cells;
};

double textWidth(const std::string& utf8)
{
    // Characters, not bytes: a continuation byte adds nothing.
    std::size_t chars = 0;
    for (const char c : utf8)
        chars += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return double(chars) * CharWidth + 4;
}

enum class Spot
{
    Above,
    Below,
    Right,
    Left,
    AboveRight,
    AboveLeft,
    BelowRight,
    BelowLeft
};

Point spotCentre(const SceneNode& node, Spot spot, double w, double h)
{
    const double cx = node.centre.x, cy = node.centre.y;
    const double hw = node.width / 2, hh = node.height / 2;
    switch (spot) {
    case Spot::Above:
        return {cx, cy - hh - h / 2 - 1};
    case Spot::Below:
        return {cx, cy + hh + h / 2 + 1};
    case Spot::Right:
        return {cx + hw + w / 2 + 2, cy};
    case Spot::Left:
        return {cx - hw - w / 2 - 2, cy};
    case Spot::AboveRight:
        return {cx + hw + w / 2, cy - hh - h / 2};
    case Spot::AboveLeft:
        return {cx - hw - w / 2, cy - hh - h / 2};
    case Spot::BelowRight:
        return {cx + hw + w / 2, cy + hh + h / 2};
    case Spot::BelowLeft:
        return {cx - hw - w / 2, cy + hh + h / 2};
    }
    return node.centre;
}

} // namespace

void placeNodeTexts(Scene& scene)
{
    const Lines lines(scene);
    std::vector<Box> taken; // shapes, weights and texts placed so far
    taken.reserve(scene.nodes.size() * 3 + scene.edges.size());
    for (const SceneNode& node : scene.nodes)
        taken.push_back(boxAround(node.centre, node.width, node.height));
    for (const SceneEdge& edge : scene.edges)
        if (!edge.label.empty())
            taken.push_back(boxAround(edge.labelAt, textWidth(edge.label), LineHeight));

    static constexpr std::array<Spot, 8> labelOrder{
        Spot::Above, Spot::Below, Spot::AboveRight, Spot::AboveLeft,
        Spot::Right, Spot::Left,  Spot::BelowRight, Spot::BelowLeft};
    static constexpr std::array<Spot, 8> noteOrder{
        Spot::Below, Spot::BelowRight, Spot::BelowLeft,  Spot::Right,
        Spot::Left,  Spot::Above,      Spot::AboveRight, Spot::AboveLeft};
    const auto place = [&](const SceneNode& node, const std::string& text,
                           const std::array<Spot, 8>& order) {
        const double w = textWidth(text), h = LineHeight;
        double best = 1e300;
        Point bestAt = spotCentre(node, order[0], w, h);
        for (std::size_t rank = 0; rank < order.size(); ++rank) {
            const Point at = spotCentre(node, order[rank], w, h);
            const Box box = boxAround(at, w, h);
            double cost = 10.0 * lines.crossings(box) + 0.4 * double(rank);
            for (const Box& other : taken)
                cost += box.overlaps(other) ? 25 : 0;
            if (cost < best) {
                best = cost;
                bestAt = at;
            }
        }
        taken.push_back(boxAround(bestAt, w, h));
        return bestAt;
    };
    for (SceneNode& node : scene.nodes)
        if (!node.label.empty())
            node.labelAt = place(node, node.label, labelOrder);
    for (SceneNode& node : scene.nodes)
        if (!node.note.empty())
            node.noteAt = place(node, node.note, noteOrder);
}

} // namespace layout
