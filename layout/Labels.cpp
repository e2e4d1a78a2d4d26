// Where a node's label and note go: Graphviz places the shapes and routes the
// lines, but knows nothing of the texts drawn beside a shape, so lines may
// run through them. Each text tries a few places around its shape and takes
// the one that crosses the fewest lines and covers nothing else.

#include "layout/Scene.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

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

// A plain grid of cells over the drawing, so that a text looks only at the
// lines and texts near it: with 4950 lines or 512 labels, looking at all of
// them for every candidate place is what the placement's time would be.
// Things outside the frame fall into its border cells.
class Frame
{
public:
    Frame(const Scene& scene, double margin)
    {
        double left = 0, top = 0, right = scene.width, bottom = scene.height;
        const auto take = [&](Point p) {
            left = std::min(left, p.x);
            top = std::min(top, p.y);
            right = std::max(right, p.x);
            bottom = std::max(bottom, p.y);
        };
        for (const SceneNode& node : scene.nodes)
            take(node.centre);
        for (const SceneEdge& edge : scene.edges)
            for (const Point& p : edge.points)
                take(p);
        m_left = left - margin;
        m_top = top - margin;
        const double width = right - left + 2 * margin, height = bottom - top + 2 * margin;
        // At most about 2^16 cells, however large the drawing.
        m_cell = std::max(48.0, std::sqrt(width * height / 65536.0));
        m_perCell = 1 / m_cell;
        m_columns = std::max(1L, long(std::ceil(width / m_cell)));
        m_rows = std::max(1L, long(std::ceil(height / m_cell)));
    }

    std::size_t cells() const { return std::size_t(m_columns * m_rows); }
    double cell() const { return m_cell; }

    // The cells a box covers, as a column and a row range.
    template <typename Visit> void cellsOf(const Box& box, Visit visit) const
    {
        const long c0 = column(box.left), c1 = column(box.right);
        const long r0 = row(box.top), r1 = row(box.bottom);
        for (long c = c0; c <= c1; ++c)
            for (long r = r0; r <= r1; ++r)
                visit(std::size_t(r * m_columns + c));
    }

    // The cells a segment runs through, walked from one border crossing to
    // the next (Amanatides and Woo), so that a long line costs a cell at a
    // time rather than every cell of its bounding box.
    template <typename Visit> void cellsAlong(Point a, Point b, Visit visit) const
    {
        const double ax = (a.x - m_left) * m_perCell, ay = (a.y - m_top) * m_perCell;
        const double bx = (b.x - m_left) * m_perCell, by = (b.y - m_top) * m_perCell;
        long c = column(a.x), r = row(a.y);
        const long steps = std::labs(column(b.x) - c) + std::labs(row(b.y) - r);
        const double dx = bx - ax, dy = by - ay;
        const long stepC = dx > 0 ? 1 : -1, stepR = dy > 0 ? 1 : -1;
        constexpr double Never = 1e300;
        const double deltaC = dx != 0 ? 1 / std::abs(dx) : Never;
        const double deltaR = dy != 0 ? 1 / std::abs(dy) : Never;
        double nextC = dx != 0 ? (dx > 0 ? double(c + 1) - ax : ax - double(c)) * deltaC : Never;
        double nextR = dy != 0 ? (dy > 0 ? double(r + 1) - ay : ay - double(r)) * deltaR : Never;
        visit(std::size_t(r * m_columns + c));
        for (long k = 0; k < steps; ++k) {
            if (nextC < nextR) {
                c = std::clamp(c + stepC, 0L, m_columns - 1);
                nextC += deltaC;
            } else {
                r = std::clamp(r + stepR, 0L, m_rows - 1);
                nextR += deltaR;
            }
            visit(std::size_t(r * m_columns + c));
        }
    }

private:
    // Clamped before the cut, so that no value is too large for a long;
    // cut towards zero, which for the values left is the floor.
    long column(double x) const
    {
        return long(std::clamp((x - m_left) * m_perCell, 0.0, double(m_columns - 1)));
    }
    long row(double y) const
    {
        return long(std::clamp((y - m_top) * m_perCell, 0.0, double(m_rows - 1)));
    }

    double m_left = 0, m_top = 0, m_cell = 48, m_perCell = 1.0 / 48;
    long m_columns = 1, m_rows = 1;
};

// Things with a box, bucketed by the cells their box covers: each cell is a
// list threaded through one array, so adding costs no allocation of its own.
// A query visits each thing once, however many of its cells the box shares,
// and stops when the visitor says it has seen enough.
template <typename Thing> class Buckets
{
public:
    Buckets(const Frame& frame, std::size_t expected) : m_frame(frame), m_first(frame.cells(), None)
    {
        m_things.reserve(expected);
        m_seen.reserve(expected);
        m_links.reserve(2 * expected);
    }

    bool empty() const { return m_things.empty(); }

    void add(const Box& box, Thing thing)
    {
        const std::uint32_t id = keep(std::move(thing));
        m_frame.cellsOf(box, [&](std::size_t cell) { link(cell, id); });
    }

    // A thing that lies along a segment, in the cells the segment runs through.
    void addAlong(Point a, Point b, Thing thing)
    {
        const std::uint32_t id = keep(std::move(thing));
        m_frame.cellsAlong(a, b, [&](std::size_t cell) { link(cell, id); });
    }

    // visit(thing) returns false to end the query.
    template <typename Visit> void near(const Box& box, Visit visit)
    {
        ++m_query;
        bool going = true;
        m_frame.cellsOf(box, [&](std::size_t cell) {
            for (std::uint32_t k = m_first[cell]; going && k != None; k = m_links[k].next) {
                const std::uint32_t id = m_links[k].thing;
                if (m_seen[id] == m_query)
                    continue;
                m_seen[id] = m_query;
                going = visit(m_things[id]);
            }
        });
    }

private:
    std::uint32_t keep(Thing thing)
    {
        m_things.push_back(std::move(thing));
        m_seen.push_back(0);
        return std::uint32_t(m_things.size() - 1);
    }

    void link(std::size_t cell, std::uint32_t id)
    {
        m_links.push_back({id, m_first[cell]});
        m_first[cell] = std::uint32_t(m_links.size() - 1);
    }

    static constexpr std::uint32_t None = UINT32_MAX;
    struct Link
    {
        std::uint32_t thing;
        std::uint32_t next; // the cell's next link, or None
    };

    const Frame& m_frame;
    std::vector<Thing> m_things;
    std::vector<std::uint32_t> m_seen; // the last query that visited each thing
    std::uint32_t m_query = 0;
    std::vector<std::uint32_t> m_first; // by cell: its latest link, or None
    std::vector<Link> m_links;
};

// Every route as straight pieces, each in the cells it runs through.
class Lines
{
public:
    Lines(const Scene& scene, const Frame& frame) : m_pieces(frame, scene.edges.size())
    {
        for (const SceneEdge& edge : scene.edges)
            addRoute(edge.points);
    }

    // How many pieces cross the box, counted up to `enough`.
    int crossings(const Box& box, int enough)
    {
        int count = 0;
        if (enough <= 0 || m_pieces.empty())
            return 0;
        m_pieces.near(box, [&](const std::pair<Point, Point>& piece) {
            count += crosses(piece.first, piece.second, box);
            return count < enough;
        });
        return count;
    }

private:
    void addPiece(Point a, Point b) { m_pieces.addAlong(a, b, {a, b}); }

    void addRoute(const std::vector<Point>& points)
    {
        if (points.size() < 2)
            return;
        Point last = points.front();
        std::size_t i = 1;
        for (; i + 2 < points.size(); i += 3) {
            const Point* p = &points[i - 1];
            // A straight line (its controls on its ends) is one piece.
            const bool straight =
                p[1].x == p[0].x && p[1].y == p[0].y && p[2].x == p[3].x && p[2].y == p[3].y;
            for (int step = straight ? 8 : 1; step <= 8; ++step) {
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

    Buckets<std::pair<Point, Point>> m_pieces;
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
    // Texts go at most a text's width beside a shape.
    double widest = 0;
    for (const SceneNode& node : scene.nodes)
        widest = std::max({widest, textWidth(node.label), textWidth(node.note)});
    const Frame frame(scene, widest + 2 * LineHeight);
    Lines lines(scene, frame);
    // Shapes, weights and texts placed so far.
    Buckets<Box> taken(frame, 3 * scene.nodes.size() + scene.edges.size());
    for (const SceneNode& node : scene.nodes) {
        const Box box = boxAround(node.centre, node.width, node.height);
        taken.add(box, box);
    }
    for (const SceneEdge& edge : scene.edges)
        if (!edge.label.empty()) {
            const Box box = boxAround(edge.labelAt, textWidth(edge.label), LineHeight);
            taken.add(box, box);
        }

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
            double cost = 0.4 * double(rank);
            taken.near(box, [&](const Box& other) {
                cost += box.overlaps(other) ? 25 : 0;
                return cost < best;
            });
            // A place no cheaper than the best so far, whatever it crosses.
            if (cost >= best)
                continue;
            // Crossings are counted only as far as they could still beat it.
            const int enough = best > 1e299 ? INT_MAX : int(std::ceil((best - cost) / 10.0));
            cost += 10.0 * lines.crossings(box, enough);
            if (cost < best) {
                best = cost;
                bestAt = at;
            }
            // Nothing later in the order can beat a place that is free.
            if (best <= 0.4 * double(rank))
                break;
        }
        const Box chosen = boxAround(bestAt, w, h);
        taken.add(chosen, chosen);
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
