#pragma once

// The field's lanes painted straight into the bytes of an RGB frame, one
// device pixel column at a time. Every lane is a function of x: a band
// between a top and a bottom line, or a thin stroke along a line. Both are
// cut into slabs (a stretch of x with a straight top and a straight bottom);
// each column adds up the exact area each slab covers of each of its pixels
// and blends the colour there at that coverage, as an antialiased fill
// would. No path, no edge table, nothing allocated once the buffers have
// grown.
//
// Message thread, or the thread that paints under the message-thread lock.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace halc
{
// Points with the places where a new piece starts (a path's sub-paths).
struct LanePolyline
{
    std::vector<juce::Point<float>> points;
    std::vector<uint32_t> starts; // index of the first point of each piece

    void clear() noexcept
    {
        points.clear();
        starts.clear();
    }
    // Adds p, starting a piece unless `continues`.
    void add (juce::Point<float> p, bool continues)
    {
        if (! continues || starts.empty())
            starts.push_back ((uint32_t) points.size());
        points.push_back (p);
    }
    bool empty() const noexcept { return points.empty(); }
    size_t pieces() const noexcept { return starts.size(); }
    uint32_t pieceEnd (size_t k) const noexcept
    {
        return k + 1 < starts.size() ? starts[k + 1] : (uint32_t) points.size();
    }
    // The pieces as open sub-paths.
    void appendTo (juce::Path& path) const;
};

// Bands: pieces of a top line and of a bottom line with a point for each
// point, each piece closed (the top forwards, the bottom backwards).
struct LaneBand
{
    LanePolyline tops, bottoms;

    void clear() noexcept
    {
        tops.clear();
        bottoms.clear();
    }
    void appendTo (juce::Path& path) const;
};

class LaneColumns
{
public:
    // Canvas units to device pixels: x * scale + offset.
    void setTransform (float scale, juce::Point<float> offset) noexcept
    {
        toDevice = scale;
        shift = offset;
    }

    // Shapes for the next paint, in canvas units. A band whose top or bottom
    // runs backwards in x is not added (false): the caller draws it as a
    // path.
    void clear() noexcept
    {
        slabs.clear();
        tiling = false;
    }
    bool addBand (const LaneBand&);
    // A stroke `width` wide along each piece (moved by `by`), its ends cut
    // square or rounded, its bends mitred (a bevel past a mitre of twice
    // the width), rounded or bevelled.
    enum class Join
    {
        mitre,
        round,
        bevel
    };
    void addStroke (const LanePolyline&, float width, juce::Point<float> by = {}, bool roundEnds = false,
                    Join join = Join::mitre);
    bool empty() const noexcept { return slabs.empty(); }

    // Blends `colour` over the frame wherever the shapes cover it, at the
    // part of each pixel they cover; then forgets the shapes.
    void paint (const juce::Image::BitmapData& frame, juce::Colour colour);

private:
    // A stretch [x0, x1] of device x covering from the top line (t0 at x0,
    // t1 at x1) down to the bottom line (b0, b1).
    struct Slab
    {
        float x0, x1, t0, t1, b0, b1;
    };

    juce::Point<float> device (juce::Point<float> p) const noexcept { return p * toDevice + shift; }
    // Slabs between an upper and a lower chain of device points that start
    // and end at the same x and run forwards in x.
    void addChains (const juce::Point<float>* upper, int nu, const juce::Point<float>* lower, int nl);
    // A piece of a stroke as the band between its sides, if it runs
    // forwards in x (else false, and nothing added).
    bool addStrokeBand (const LanePolyline&, uint32_t start, uint32_t end, float half, juce::Point<float> by,
                        bool roundEnds, Join join);
    // A piece of a stroke segment by segment (rectangles, the outer sides
    // of bends closed by wedges), where it is no band.
    void addSegments (const LanePolyline&, uint32_t start, uint32_t end, float half, juce::Point<float> by,
                      bool roundEnds);
    // The triangle on the outer side of a bend at p, from the segment along
    // `dir` with `lastNormal` before it to the one with `normal`.
    void addWedge (juce::Point<float> p, juce::Point<float> dir, juce::Point<float> lastNormal,
                   juce::Point<float> normal, float half);
    // The band between a top and a bottom side of device points.
    void addSides (const juce::Point<float>* top, size_t nt, const juce::Point<float>* bottom, size_t nb);
    // A convex polygon of at most 16 corners (sorted in place).
    void addConvex (juce::Point<float>* corners, int n);
    void addCap (juce::Point<float> at, juce::Point<float> normal, juce::Point<float> outwards);
    // One slab's share of the column [x, x + 1]: its edges into the
    // column's coverage.
    void addToColumn (const Slab&, float x, int height) noexcept;
    void addEdge (float ya, float yb, float w, int height) noexcept;

    float toDevice = 1.0f;
    juce::Point<float> shift;
    std::vector<Slab> slabs;
    std::vector<uint32_t> active;
    std::vector<juce::Point<float>> upperChain, lowerChain, sidePoints, bandTop, bandBottom;
    // A stroke's band cut where its sides fold back: the ends of each part
    // in bandTop and bandBottom, the wedges closing the bends and the
    // segments too short for a band.
    std::vector<std::pair<uint32_t, uint32_t>> bandBreaks;
    std::vector<std::array<juce::Point<float>, 4>> bandWedges, bandQuads;
    // Per row of the column being painted: the coverage of the rows from
    // here on (summed down the column) and the part of each edge row.
    std::vector<float> steps, edges;
    int rowLo = 0, rowHi = 0;
    // The rows each piece in the column touches: from its first edge row to
    // the row of its last step.
    std::vector<std::pair<int, int>> spans;
    // Bands only since the last paint (their slabs never overlap), and the
    // rows each column covers whole, painted afterwards as runs along rows.
    bool tiling = false, solidRows = false;
    float solidWidth = 0.0f;
    int solidLo = 0, solidHi = 0;
    std::vector<int> solidFrom, solidTo;
};
} // namespace halc
