// Painting lanes column by column (see LaneColumns.h).
#include "field/LaneColumns.h"

#include "hud/PixelLayer.h"

#include <algorithm>
#include <cmath>

namespace halc
{
namespace
{
bool finite (juce::Point<float> p) noexcept
{
    return std::isfinite (p.x) && std::isfinite (p.y);
}

// y on the line through p and q at x (q.x > p.x).
float lineAt (juce::Point<float> p, juce::Point<float> q, float x) noexcept
{
    return p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x);
}

// The part of the pixel row [r, r + 1] of a stretch of column that lies
// below an edge running straight from ya to yb across the stretch: the mean
// over the stretch of clamp (r + 1 - y, 0, 1).
forcedinline float belowEdge (float ya, float yb, int r) noexcept
{
    const auto integral = [] (float u) { return u <= 0.0f ? 0.0f : u >= 1.0f ? u - 0.5f : 0.5f * u * u; };
    const float u0 = (float) r + 1.0f - ya, u1 = (float) r + 1.0f - yb;
    const float d = u1 - u0;
    if (std::abs (d) < 1.0e-4f)
        return juce::jlimit (0.0f, 1.0f, 0.5f * (u0 + u1));
    return (integral (u1) - integral (u0)) / d;
}

// The row at or above y and at or below it, kept within -1 .. height + 1
// (a non-number gives -1).
forcedinline int floorRow (float y, int height) noexcept
{
    if (! (y > -1.0f))
        return -1;
    if (y > (float) height + 1.0f)
        return height + 1;
    const int i = (int) y;
    return (float) i > y ? i - 1 : i;
}

forcedinline int ceilRow (float y, int height) noexcept
{
    if (! (y > -1.0f))
        return -1;
    if (y > (float) height + 1.0f)
        return height + 1;
    const int i = (int) y;
    return (float) i < y ? i + 1 : i;
}
} // namespace

void LanePolyline::appendTo (juce::Path& path) const
{
    for (size_t k = 0; k < starts.size(); ++k)
    {
        const uint32_t end = pieceEnd (k);
        path.startNewSubPath (points[starts[k]]);
        for (uint32_t i = starts[k] + 1; i < end; ++i)
            path.lineTo (points[i]);
    }
}

void LaneBand::appendTo (juce::Path& path) const
{
    for (size_t k = 0; k < tops.pieces() && k < bottoms.pieces(); ++k)
    {
        const uint32_t s = tops.starts[k], e = tops.pieceEnd (k);
        path.startNewSubPath (tops.points[s]);
        for (uint32_t i = s + 1; i < e; ++i)
            path.lineTo (tops.points[i]);
        const uint32_t bs = bottoms.starts[k], be = bottoms.pieceEnd (k);
        for (uint32_t i = be; i-- > bs;)
            path.lineTo (bottoms.points[i]);
        path.closeSubPath();
    }
}

bool LaneColumns::addBand (const LaneBand& band)
{
    if (slabs.empty())
        tiling = true;
    const auto& tops = band.tops;
    const auto& bottoms = band.bottoms;
    if (tops.starts != bottoms.starts || tops.points.size() != bottoms.points.size())
        return false;
    const auto forwards = [] (const std::vector<juce::Point<float>>& pts, uint32_t s, uint32_t e) {
        for (uint32_t i = s + 1; i < e; ++i)
            if (pts[i].x < pts[i - 1].x)
                return false;
        return true;
    };
    for (size_t k = 0; k < tops.pieces(); ++k)
        if (! forwards (tops.points, tops.starts[k], tops.pieceEnd (k))
            || ! forwards (bottoms.points, tops.starts[k], tops.pieceEnd (k)))
            return false;

    for (size_t k = 0; k < tops.pieces(); ++k)
    {
        const uint32_t s = tops.starts[k], e = tops.pieceEnd (k);
        bool ok = e - s >= 2;
        for (uint32_t i = s; i < e && ok; ++i)
            ok = finite (tops.points[i]) && finite (bottoms.points[i]);
        if (! ok)
            continue;
        // The band's outline split at its leftmost and rightmost points:
        // the top with the ends of the bottom that stick out, and the bottom
        // with the ends of the top.
        bandTop.clear();
        bandBottom.clear();
        for (uint32_t i = s; i < e; ++i)
        {
            bandTop.push_back (device (tops.points[i]));
            bandBottom.push_back (device (bottoms.points[i]));
        }
        addSides (bandTop.data(), bandTop.size(), bandBottom.data(), bandBottom.size());
    }
    return true;
}

void LaneColumns::addCap (juce::Point<float> at, juce::Point<float> normal, juce::Point<float> outwards)
{
    // Half a disc on the end, as a polygon of eight sides.
    juce::Point<float> arc[9];
    for (int i = 0; i < 9; ++i)
    {
        const float a = juce::MathConstants<float>::pi * (float) i / 8.0f;
        arc[i] = at + normal * std::cos (a) + outwards * std::sin (a);
    }
    addConvex (arc, 9);
}

bool LaneColumns::addStrokeBand (const LanePolyline& line, uint32_t s, uint32_t e, float half,
                                 juce::Point<float> by, bool roundEnds, Join join)
{
    // The stroke of a line that runs forwards in x is the band between its
    // two sides: each side the line's offset by half the width, its bends
    // joined where the offsets meet (inside a bend, or outside a slight
    // one), by an arc or a bevel (outside), and its ends cut square.
    sidePoints.clear();
    for (uint32_t i = s; i < e; ++i)
    {
        const auto p = device (line.points[i] + by);
        if (! finite (p))
            return false;
        if (sidePoints.empty() || std::abs (p.x - sidePoints.back().x) + std::abs (p.y - sidePoints.back().y) > 1.0e-4f)
            sidePoints.push_back (p);
    }
    const size_t n = sidePoints.size();
    if (n < 2)
        return n == 1;
    bandTop.clear();
    bandBottom.clear();
    // Where the sides of a short segment fold back past those of its
    // neighbours (a bend within the width), the band ends square there and
    // a new one starts, the bend's outer side closed by a wedge.
    bandBreaks.clear();
    bandWedges.clear();
    bandQuads.clear();
    const auto backwards = [] (const std::vector<juce::Point<float>>& pts, size_t from, size_t start) {
        for (size_t k = std::max (from, start + 1); k < pts.size(); ++k)
            if (pts[k].x < pts[k - 1].x)
                return true;
        return false;
    };
    size_t topStart = 0, bottomStart = 0, jointTop = 0, jointBottom = 0;
    juce::Point<float> jointAt, jointNormal;
    bool hasJoint = false;
    juce::Point<float> lastDir, lastNormal, firstDir, firstNormal;
    for (size_t i = 0; i + 1 < n; ++i)
    {
        const auto p = sidePoints[i];
        const auto d = sidePoints[i + 1] - p;
        if (! (d.x > 0.0f))
            return false;
        const float length = std::sqrt (d.x * d.x + d.y * d.y);
        const auto dir = d / length;
        const juce::Point<float> normal (-dir.y * half, dir.x * half); // downwards
        if (i == 0)
        {
            bandTop.push_back (p - normal);
            bandBottom.push_back (p + normal);
            firstDir = dir;
            firstNormal = normal;
        }
        else
        {
            const float cosine = lastDir.x * dir.x + lastDir.y * dir.y;
            const float turn = lastDir.x * dir.y - lastDir.y * dir.x; // > 0: turning down
            // Where the line turns back on itself, the band breaks as where
            // its sides fold.
            const bool turnsBack = ! (cosine > -0.9f);
            const size_t topBefore = bandTop.size(), bottomBefore = bandBottom.size();
            hasJoint = i > 1; // the joint at the start of the segment before
            const auto mitre = (lastNormal + normal) / (1.0f + cosine);
            const bool slight = cosine > 0.998f;
            const float mitreSquared = mitre.x * mitre.x + mitre.y * mitre.y;
            for (int side = -1; side <= 1 && ! turnsBack; side += 2)
            {
                auto& chain = side < 0 ? bandTop : bandBottom;
                const bool outside = side < 0 ? turn > 0.0f : turn < 0.0f;
                if (! outside || slight || (join == Join::mitre && mitreSquared <= 16.0f * half * half))
                {
                    chain.push_back (p + mitre * (float) side);
                    continue;
                }
                const auto from = lastNormal * (float) side, to = normal * (float) side;
                if (join == Join::round)
                {
                    const float a0 = std::atan2 (from.y, from.x);
                    float delta = std::atan2 (to.y, to.x) - a0;
                    if (delta > juce::MathConstants<float>::pi)
                        delta -= juce::MathConstants<float>::twoPi;
                    if (delta < -juce::MathConstants<float>::pi)
                        delta += juce::MathConstants<float>::twoPi;
                    const int steps = juce::jlimit (1, 8, (int) std::ceil (std::abs (delta) * 8.0f / juce::MathConstants<float>::pi));
                    for (int k = 0; k <= steps; ++k)
                    {
                        const float a = a0 + delta * (float) k / (float) steps;
                        chain.push_back (p + juce::Point<float> (std::cos (a), std::sin (a)) * half);
                    }
                }
                else
                {
                    chain.push_back (p + from);
                    chain.push_back (p + to);
                }
            }
            if (turnsBack || backwards (bandTop, topBefore, topStart) || backwards (bandBottom, bottomBefore, bottomStart))
            {
                bandTop.resize (topBefore);
                bandBottom.resize (bottomBefore);
                bandTop.push_back (p - lastNormal);
                bandBottom.push_back (p + lastNormal);
                if (backwards (bandTop, topBefore, topStart) || backwards (bandBottom, bottomBefore, bottomStart))
                {
                    // The segment before is shorter still: the band ends at
                    // its start, and it is a rectangle of its own.
                    if (! hasJoint || jointTop <= topStart || jointBottom <= bottomStart)
                        return false;
                    bandTop.resize (jointTop);
                    bandBottom.resize (jointBottom);
                    bandTop.push_back (jointAt - jointNormal);
                    bandBottom.push_back (jointAt + jointNormal);
                    if (backwards (bandTop, jointTop, topStart) || backwards (bandBottom, jointBottom, bottomStart))
                        return false;
                    bandWedges.push_back ({ jointAt, lastDir, jointNormal, lastNormal });
                    bandQuads.push_back ({ jointAt + lastNormal, p + lastNormal, p - lastNormal, jointAt - lastNormal });
                }
                bandBreaks.push_back ({ (uint32_t) bandTop.size(), (uint32_t) bandBottom.size() });
                bandWedges.push_back ({ p, dir, lastNormal, normal });
                topStart = bandTop.size();
                bottomStart = bandBottom.size();
                bandTop.push_back (p - normal);
                bandBottom.push_back (p + normal);
            }
            // This joint, for a break at the next one: the chains before
            // it, where it is and the normal of the segment before it.
            jointTop = topBefore;
            jointBottom = bottomBefore;
            jointAt = p;
            jointNormal = lastNormal;
        }
        lastDir = dir;
        lastNormal = normal;
    }
    const auto end = sidePoints[n - 1];
    bandTop.push_back (end - lastNormal);
    bandBottom.push_back (end + lastNormal);

    if (backwards (bandTop, topStart, topStart) || backwards (bandBottom, bottomStart, bottomStart))
        return false;
    if (roundEnds)
    {
        addCap (sidePoints[0], firstNormal, firstDir * -half);
        addCap (end, lastNormal, lastDir * half);
    }
    bandBreaks.push_back ({ (uint32_t) bandTop.size(), (uint32_t) bandBottom.size() });
    uint32_t t0 = 0, b0 = 0;
    for (const auto& b : bandBreaks)
    {
        addSides (bandTop.data() + t0, b.first - t0, bandBottom.data() + b0, b.second - b0);
        t0 = b.first;
        b0 = b.second;
    }
    for (const auto& w : bandWedges)
        addWedge (w[0], w[1], w[2], w[3], half);
    for (auto q : bandQuads)
        addConvex (q.data(), 4);
    return true;
}

void LaneColumns::addSides (const juce::Point<float>* top, size_t nt, const juce::Point<float>* bottom, size_t nb)
{
    // Split at the leftmost and rightmost points: the top with the ends of
    // the bottom that stick out, and the bottom with the ends of the top.
    const auto t0 = top[0], b0 = bottom[0], tn = top[nt - 1], bn = bottom[nb - 1];
    upperChain.clear();
    lowerChain.clear();
    if (b0.x < t0.x)
        upperChain.push_back (b0);
    if (t0.x < b0.x)
        lowerChain.push_back (t0);
    upperChain.insert (upperChain.end(), top, top + nt);
    lowerChain.insert (lowerChain.end(), bottom, bottom + nb);
    if (bn.x > tn.x)
        upperChain.push_back (bn);
    if (tn.x > bn.x)
        lowerChain.push_back (tn);
    addChains (upperChain.data(), (int) upperChain.size(), lowerChain.data(), (int) lowerChain.size());
}

void LaneColumns::addStroke (const LanePolyline& line, float width, juce::Point<float> by, bool roundEnds, Join join)
{
    tiling = false;
    const float half = 0.5f * width * toDevice;
    if (! (half > 0.0f) || ! std::isfinite (half))
        return;
    // A wide stroke in one piece is painted as a band (its rows covered
    // whole along rows); caps of pieces side by side may overlap.
    bool wide = line.pieces() == 1 && half >= 3.0f && slabs.empty();
    for (size_t k = 0; k < line.pieces(); ++k)
    {
        const uint32_t s = line.starts[k], e = line.pieceEnd (k);
        if (addStrokeBand (line, s, e, half, by, roundEnds, join))
        {
            wide = wide && bandWedges.empty() && bandQuads.empty();
            continue;
        }
        wide = false;
        addSegments (line, s, e, half, by, roundEnds);
    }
    tiling = wide;
}

void LaneColumns::addWedge (juce::Point<float> p, juce::Point<float> dir, juce::Point<float> lastNormal,
                            juce::Point<float> normal, float half)
{
    // The bend's outer side: the gap between the two ends, closed by a
    // triangle (the inner side overlaps).
    const float turn = dir.x * lastNormal.x + dir.y * lastNormal.y;
    if (std::abs (turn) > 1.0e-3f * half)
    {
        const float side = turn > 0.0f ? -1.0f : 1.0f;
        juce::Point<float> wedge[] = { p, p + lastNormal * side, p + normal * side };
        addConvex (wedge, 3);
    }
}

void LaneColumns::addSegments (const LanePolyline& line, uint32_t s, uint32_t e, float half, juce::Point<float> by,
                               bool roundEnds)
{
    bool hasLast = false, lastUpright = false;
    juce::Point<float> lastDir, lastNormal, lastEnd;
    const auto endCap = [&] {
        if (roundEnds && hasLast)
            addCap (lastEnd, lastNormal, lastDir * half);
    };
    for (uint32_t i = s + 1; i < e; ++i)
    {
        const auto p = device (line.points[i - 1] + by), q = device (line.points[i] + by);
        const auto d = q - p;
        const float length = std::sqrt (d.x * d.x + d.y * d.y);
        if (! finite (p) || ! finite (q) || ! std::isfinite (length))
        {
            endCap();
            hasLast = false;
            continue;
        }
        if (length < 1.0e-4f)
            continue;
        const auto dir = d / length;
        const juce::Point<float> normal (-dir.y * half, dir.x * half);
        // Inside a piece a segment no steeper than 45 degrees is the
        // band between its two offset lines (one slab; two such meet
        // where their offset lines cross, as a mitre does); the ends
        // and steep segments are the true rectangle.
        // A steeper one too where the line bends little on both sides:
        // its offset lines then meet theirs within a third of a pixel
        // of its ends.
        const auto sameWay = [&] {
            const auto n = device (line.points[i + 1] + by) - q;
            const float nl = std::sqrt (n.x * n.x + n.y * n.y);
            if (! (n.x > 0.0f) || ! (nl > 0.0f) || ! (lastDir.x > 0.0f))
                return false;
            const float h = length / d.x, hn = nl / n.x, hl = 1.0f / lastDir.x;
            const float bendNext = (n.x * d.x + n.y * d.y) / (nl * length);
            const float bendLast = lastDir.x * dir.x + lastDir.y * dir.y;
            return bendNext > 0.95f && bendLast > 0.95f && half * std::abs (h - hn) < 0.33f
                   && half * std::abs (h - hl) < 0.33f;
        };
        const bool upright = hasLast && i + 1 < e && d.x > 0.0f && (std::abs (d.y) <= d.x || sameWay());
        if (upright)
        {
            const float h = half * length / d.x;
            slabs.push_back ({ p.x, q.x, p.y - h, q.y - h, p.y + h, q.y + h });
        }
        else
        {
            juce::Point<float> quad[] = { p + normal, q + normal, q - normal, p - normal };
            addConvex (quad, 4);
        }
        if (! hasLast && roundEnds)
            addCap (p, normal, dir * -half);
        if (hasLast && ! (upright && lastUpright))
            addWedge (p, dir, lastNormal, normal, half);
        hasLast = true;
        lastUpright = upright;
        lastDir = dir;
        lastNormal = normal;
        lastEnd = q;
    }
    endCap();
}

void LaneColumns::addConvex (juce::Point<float>* c, int n)
{
    n = std::min (n, 16);
    std::sort (c, c + n, [] (auto a, auto b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const auto a = c[0], d = c[n - 1];
    if (! (d.x > a.x))
        return;
    juce::Point<float> upper[16], lower[16];
    int nu = 0, nl = 0;
    upper[nu++] = a;
    lower[nl++] = a;
    for (int i = 1; i < n - 1; ++i)
    {
        if (c[i].y < lineAt (a, d, c[i].x))
            upper[nu++] = c[i];
        else
            lower[nl++] = c[i];
    }
    upper[nu++] = d;
    lower[nl++] = d;
    addChains (upper, nu, lower, nl);
}

void LaneColumns::addChains (const juce::Point<float>* upper, int nu, const juce::Point<float>* lower, int nl)
{
    if (nu < 2 || nl < 2)
        return;
    int iu = 0, il = 0;
    float x = std::min (upper[0].x, lower[0].x);
    for (;;)
    {
        while (iu + 1 < nu && upper[iu + 1].x <= x)
            ++iu;
        while (il + 1 < nl && lower[il + 1].x <= x)
            ++il;
        if (iu + 1 >= nu || il + 1 >= nl)
            return;
        const auto u0 = upper[iu], u1 = upper[iu + 1], l0 = lower[il], l1 = lower[il + 1];
        const float next = std::min (u1.x, l1.x);
        const float from = std::max ({ x, u0.x, l0.x });
        if (next > from)
            slabs.push_back ({ from, next, lineAt (u0, u1, from), lineAt (u0, u1, next), lineAt (l0, l1, from),
                               lineAt (l0, l1, next) });
        x = next;
    }
}

forcedinline void LaneColumns::addEdge (float ya, float yb, float w, int height) noexcept
{
    const float lo = std::min (ya, yb), hi = std::max (ya, yb);
    const int first = floorRow (lo, height);
    if (first >= 0 && first < height && (float) first < hi && hi <= (float) first + 1.0f)
    {
        // Within one row (most edges of a thin line): below it by the
        // distance from the mean of its ends to the row's bottom.
        edges[(size_t) first] += w * ((float) first + 1.0f - 0.5f * (ya + yb));
        steps[(size_t) first + 1] += w;
        rowLo = std::min (rowLo, first);
        rowHi = std::max (rowHi, first + 1);
        return;
    }
    const int full = ceilRow (hi, height);
    const int step = juce::jlimit (0, height, full);
    steps[(size_t) step] += w;
    rowLo = std::min (rowLo, std::max (0, first));
    rowHi = std::max (rowHi, step);
    const int end = std::min (full, height);
    // The rows the edge crosses from top to bottom within the stretch lie
    // below it in proportion to how far down they are: only the first and
    // the last rows need the whole sum.
    const int middleFrom = std::max (0, ceilRow (lo, height));
    const int middleTo = std::min (end, floorRow (hi, height));
    if (middleFrom >= middleTo)
    {
        for (int r = std::max (0, first); r < end; ++r)
            edges[(size_t) r] += w * belowEdge (ya, yb, r);
        return;
    }
    for (int r = std::max (0, first); r < middleFrom; ++r)
        edges[(size_t) r] += w * belowEdge (ya, yb, r);
    const float k = w / (hi - lo), at = 0.5f - lo;
    for (int r = middleFrom; r < middleTo; ++r)
        edges[(size_t) r] += k * ((float) r + at);
    for (int r = middleTo; r < end; ++r)
        edges[(size_t) r] += w * belowEdge (ya, yb, r);
}

forcedinline void LaneColumns::addToColumn (const Slab& s, float x, int height) noexcept
{
    const float xa = std::max (s.x0, x), xb = std::min (s.x1, x + 1.0f);
    const float w = xb - xa;
    if (! (w > 0.0f))
        return;
    const float k = 1.0f / (s.x1 - s.x0);
    const float fa = (xa - s.x0) * k, fb = (xb - s.x0) * k;
    float ta = s.t0 + (s.t1 - s.t0) * fa, tb = s.t0 + (s.t1 - s.t0) * fb;
    float ba = s.b0 + (s.b1 - s.b0) * fa, bb = s.b0 + (s.b1 - s.b0) * fb;
    if (ta + tb > ba + bb)
    {
        std::swap (ta, ba);
        std::swap (tb, bb);
    }
    // The rows this piece touches, for the walk down the column to skip
    // the gaps between pieces far apart (the two sides of an outline).
    const int lo = rowLo, hi = rowHi;
    rowLo = height;
    rowHi = 0;
    addEdge (ta, tb, w, height);
    addEdge (ba, bb, -w, height);
    spans.push_back ({ std::min (rowLo, rowHi), rowHi });
    rowLo = std::min (rowLo, lo);
    rowHi = std::max (rowHi, hi);
    if (! solidRows)
        return;
    // The rows this piece covers whole.
    solidWidth += w;
    solidLo = std::max (solidLo, ceilRow (std::max (ta, tb), height));
    solidHi = std::min (solidHi, floorRow (std::min (ba, bb), height));
}


void LaneColumns::paint (const juce::Image::BitmapData& frame, juce::Colour colour)
{
    const auto pixel = colour.getPixelARGB();
    const int width = frame.width, height = frame.height;
    const bool bands = tiling;
    tiling = false;
    solidRows = bands;
    if (slabs.empty() || pixel.getAlpha() == 0 || width <= 0 || height <= 0 || frame.pixelFormat != juce::Image::RGB)
    {
        slabs.clear();
        return;
    }
    if (steps.size() != (size_t) height + 1)
    {
        steps.assign ((size_t) height + 1, 0.0f);
        edges.assign ((size_t) height + 1, 0.0f);
    }
    if (bands)
    {
        solidFrom.assign ((size_t) width, 0);
        solidTo.assign ((size_t) width, 0);
    }
    // The slabs mostly come nearly in order of x: sorted by insertion,
    // unless that turns out to move many.
    const auto before = [] (const Slab& a, const Slab& b) { return a.x0 < b.x0; };
    size_t moves = 0;
    for (size_t i = 1; i < slabs.size() && moves <= 8 * slabs.size(); ++i)
        if (slabs[i].x0 < slabs[i - 1].x0)
        {
            const auto moving = slabs[i];
            size_t j = i;
            for (; j > 0 && slabs[j - 1].x0 > moving.x0; --j, ++moves)
                slabs[j] = slabs[j - 1];
            slabs[j] = moving;
        }
    if (moves > 8 * slabs.size())
        std::sort (slabs.begin(), slabs.end(), before);

    const uint32_t A = pixel.getAlpha(), R = pixel.getRed(), G = pixel.getGreen(), B = pixel.getBlue();
    const uint32_t inverse = 256u - A;
    const auto full = [&] (uint8_t* d) {
        d[0] = (uint8_t) (B + ((d[0] * inverse) >> 8));
        d[1] = (uint8_t) (G + ((d[1] * inverse) >> 8));
        d[2] = (uint8_t) (R + ((d[2] * inverse) >> 8));
    };
    // A pixel covered `c`, blended as the framework blends a partly
    // covered pixel.
    const auto blendAt = [&] (uint8_t* d, float c) {
        const int level = (int) (c * 255.0f + 0.5f);
        if (level <= 0)
            return;
        if (level >= 255)
        {
            full (d);
            return;
        }
        const auto l = (uint32_t) level;
        const uint32_t keep = 256u - ((A * l) >> 8);
        d[0] = (uint8_t) (((B * l) >> 8) + ((d[0] * keep) >> 8));
        d[1] = (uint8_t) (((G * l) >> 8) + ((d[1] * keep) >> 8));
        d[2] = (uint8_t) (((R * l) >> 8) + ((d[2] * keep) >> 8));
    };
    const auto startOf = [width] (float x) { return (int) std::floor (juce::jlimit (0.0f, (float) width, x)); };

    active.clear();
    size_t next = 0;
    int column = startOf (slabs.front().x0);
    const int firstColumn = column;
    int endColumn = column;
    while (column < width)
    {
        if (active.empty())
        {
            if (next >= slabs.size())
                break;
            column = std::max (column, startOf (slabs[next].x0));
            if (column >= width)
                break;
        }
        const float x = (float) column;
        while (next < slabs.size() && slabs[next].x0 < x + 1.0f)
            active.push_back ((uint32_t) next++);

        size_t kept = 0;
        for (size_t i = 0; i < active.size(); ++i)
            if (slabs[active[i]].x1 > x)
                active[kept++] = active[i];
        active.resize (kept);
        auto* base = frame.data + (size_t) column * (size_t) frame.pixelStride;

        if (! bands && kept == 1 && slabs[active[0]].x0 <= x && slabs[active[0]].x1 >= x + 1.0f)
        {
            // One slab across the whole column (most columns of a thin
            // stroke): each row's coverage straight from the two edges.
            const auto& s = slabs[active[0]];
            const float k = 1.0f / (s.x1 - s.x0);
            const float fa = (x - s.x0) * k, fb = (x + 1.0f - s.x0) * k;
            float ta = s.t0 + (s.t1 - s.t0) * fa, tb = s.t0 + (s.t1 - s.t0) * fb;
            float ba = s.b0 + (s.b1 - s.b0) * fa, bb = s.b0 + (s.b1 - s.b0) * fb;
            if (ta + tb > ba + bb)
            {
                std::swap (ta, ba);
                std::swap (tb, bb);
            }
            const float tLo = std::min (ta, tb), tHi = std::max (ta, tb);
            const float bLo = std::min (ba, bb), bHi = std::max (ba, bb);
            const int to = std::min (height, ceilRow (bHi, height));
            for (int r = std::max (0, floorRow (tLo, height)); r < to; ++r)
            {
                const float top = (float) r + 1.0f;
                const float below = top <= tLo ? 0.0f : (float) r >= tHi ? 1.0f : belowEdge (ta, tb, r);
                const float under = top <= bLo ? 0.0f : (float) r >= bHi ? 1.0f : belowEdge (ba, bb, r);
                blendAt (base + (size_t) r * (size_t) frame.lineStride, below - under);
            }
            ++column;
            continue;
        }

        rowLo = height;
        rowHi = 0;
        solidLo = 0;
        solidHi = height;
        solidWidth = 0.0f;
        for (size_t i = 0; i < kept; ++i)
            addToColumn (slabs[active[i]], x, height);

        // Rows a band covers whole across the column are left for the runs
        // along the rows below (no edge and no step falls inside them).
        int skipFrom = height, skipTo = height;
        if (bands && solidWidth > 0.9999f && solidLo < solidHi)
        {
            skipFrom = solidLo;
            skipTo = solidHi;
            solidFrom[(size_t) column] = solidLo;
            solidTo[(size_t) column] = solidHi;
        }

        // Down the column: the coverage summed from the steps plus each
        // edge row's part, over the rows some piece touches. Between two
        // stretches nothing was added (no step, no edge): the sum there is
        // nil and those rows are left alone.
        // A handful at most, mostly in order already.
        for (size_t i = 1; i < spans.size(); ++i)
            for (size_t j = i; j > 0 && spans[j].first < spans[j - 1].first; --j)
                std::swap (spans[j], spans[j - 1]);
        float run = 0.0f;
        for (size_t i = 0; i < spans.size();)
        {
            const int from = spans[i].first;
            int to = spans[i].second;
            for (++i; i < spans.size() && spans[i].first <= to; ++i)
                to = std::max (to, spans[i].second);
            for (int r = from; r < to; ++r)
            {
                run += steps[(size_t) r];
                steps[(size_t) r] = 0.0f;
                if (r == skipFrom)
                {
                    // Nothing lands inside: every edge ends above the first
                    // whole row or starts at or below the last, and a step
                    // falls at most on the first (added just now) or on the
                    // row past the last.
                    r = skipTo - 1;
                    continue;
                }
                blendAt (base + (size_t) r * (size_t) frame.lineStride, run + edges[(size_t) r]);
                edges[(size_t) r] = 0.0f;
            }
            run += steps[(size_t) to];
            steps[(size_t) to] = 0.0f;
        }
        spans.clear();
        endColumn = ++column;
    }
    slabs.clear();
    if (! bands)
        return;

    // The whole rows, in blocks of columns: the rows all of a block covers
    // as runs along each row, the rest of each column pixel by pixel.
    constexpr int block = 32;
    for (int c0 = firstColumn; c0 < endColumn; c0 += block)
    {
        const int c1 = std::min (endColumn, c0 + block);
        int from = 0, to = height;
        for (int c = c0; c < c1; ++c)
        {
            from = std::max (from, solidFrom[(size_t) c]);
            to = std::min (to, solidTo[(size_t) c]);
        }
        if (from >= to)
            from = to = 0;
        for (int r = from; r < to; ++r)
            halc::blendColourBytes (frame.data + (size_t) r * (size_t) frame.lineStride + (size_t) c0 * 3u, c1 - c0, pixel);
        for (int c = c0; c < c1; ++c)
        {
            auto* base = frame.data + (size_t) c * 3u;
            const int lo = solidFrom[(size_t) c], hi = solidTo[(size_t) c];
            const int upTo = from < to ? from : hi, onFrom = from < to ? to : hi;
            for (int r = lo; r < upTo; ++r)
                full (base + (size_t) r * (size_t) frame.lineStride);
            for (int r = std::max (lo, onFrom); r < hi; ++r)
                full (base + (size_t) r * (size_t) frame.lineStride);
        }
    }
}
} // namespace halc
