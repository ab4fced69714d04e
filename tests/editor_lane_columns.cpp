// The lanes painted column by column agree with the framework's own path
// filling and stroking of the same shapes.
#include "field/LaneColumns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
using P = juce::Point<float>;

halc::LanePolyline polyline (std::initializer_list<P> points)
{
    halc::LanePolyline line;
    for (auto p : points)
        line.add (p, ! line.empty());
    return line;
}

juce::Image groundImage()
{
    juce::Image image (juce::Image::RGB, 48, 32, false, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xFF203040u));
    return image;
}

// The largest difference of any byte of the two images.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            worst = std::max ({ worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                std::abs (p.getBlue() - q.getBlue()) });
        }
    return worst;
}
} // namespace

TEST (LaneColumns, AgreeWithTheFrameworksPaths)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        std::string name;
        bool band; // else a stroke of `width` along `top`
        halc::LanePolyline top, bottom;
        float width = 1.0f;
        bool round = false;
        float scale = 1.0f;
        P offset;
        bool sharp = false; // bends sharper than the width, or turning back
    };
    const auto band = [] (std::string name, halc::LanePolyline t, halc::LanePolyline b, float scale = 1.0f, P offset = {}) {
        return Case { std::move (name), true, std::move (t), std::move (b), 1.0f, false, scale, offset };
    };
    const auto stroke = [] (std::string name, halc::LanePolyline line, float width, bool round = false,
                            float scale = 1.0f, P offset = {}) {
        return Case { std::move (name), false, std::move (line), {}, width, round, scale, offset };
    };
    const auto sharp = [] (Case c) {
        c.sharp = true;
        return c;
    };
    const Case cases[] = {
        band ("band", polyline ({ { 3, 8 }, { 9, 6.3f }, { 15, 9.1f }, { 24, 5 }, { 40, 7.7f } }),
              polyline ({ { 3, 20 }, { 9, 22.5f }, { 15, 18.2f }, { 24, 25 }, { 40, 21.3f } })),
        band ("band scaled and shifted, top and bottom at other x",
              polyline ({ { 2, 5 }, { 8, 4.1f }, { 14, 6 }, { 26, 3.3f } }),
              polyline ({ { 1.5f, 12 }, { 8.7f, 15.5f }, { 15, 13 }, { 27, 16 } }), 1.5f, { 0.3f, 0.6f }),
        band ("band within one pixel row", polyline ({ { 5, 10.2f }, { 20, 10.25f } }),
              polyline ({ { 5, 10.7f }, { 20, 10.8f } })),
        band ("band cut by every edge of the image", polyline ({ { -10, -6 }, { 20, -2 }, { 60, -5 } }),
              polyline ({ { -10, 40 }, { 20, 36 }, { 60, 45 } })),
        stroke ("gentle line", polyline ({ { 2, 10 }, { 10, 12.5f }, { 18, 9.3f }, { 26, 11 }, { 44, 14.2f } }), 1.5f),
        stroke ("steep segment", polyline ({ { 20.3f, 3.2f }, { 23.1f, 27.6f } }), 2.0f),
        stroke ("steep zigzag", polyline ({ { 4, 4 }, { 6.7f, 26 }, { 9.4f, 5 }, { 12.1f, 27 } }), 1.0f),
        stroke ("hairline within one pixel", polyline ({ { 6.2f, 15.3f }, { 6.8f, 15.5f } }), 0.4f),
        stroke ("wide line cut at the edges", polyline ({ { -6, 2 }, { 20, -3 }, { 54, 30 } }), 9.0f),
        stroke ("round ends", polyline ({ { 8, 16 }, { 20, 14.5f }, { 34, 17.2f } }), 5.0f, true),
        stroke ("scaled and shifted", polyline ({ { 3, 4 }, { 12, 9 }, { 20, 7 }, { 30, 14 } }), 1.4f, false, 1.333f,
                { 0.5f, 0.25f }),
        // Round joins, as the glows stroke: a bend sharper than the width,
        // a line that turns back in x, a short piece between two bends.
        sharp (stroke ("round, sharp bend", polyline ({ { 10, 10 }, { 14, 24 }, { 15, 10 } }), 4.0f, true)),
        sharp (stroke ("round, turning back", polyline ({ { 10, 10 }, { 30, 12 }, { 20, 14 } }), 3.0f, true)),
        sharp (stroke ("round, short piece between bends", polyline ({ { 4, 20 }, { 18, 8 }, { 19, 8.5f }, { 36, 22 } }),
                       4.0f, true)),
    };
    const auto colour = juce::Colour (0xFFF0E8C0u).withAlpha (0.8f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto mine = groundImage(), theirs = groundImage();
        halc::LaneColumns lanes;
        lanes.setTransform (c.scale, c.offset);
        juce::Path path;
        if (c.band)
        {
            const halc::LaneBand shape { c.top, c.bottom };
            ASSERT_TRUE (lanes.addBand (shape));
            shape.appendTo (path);
        }
        else
        {
            lanes.addStroke (c.top, c.width, {}, c.round, c.round ? halc::LaneColumns::Join::round : halc::LaneColumns::Join::mitre);
            c.top.appendTo (path);
        }
        lanes.paint (juce::Image::BitmapData (mine, juce::Image::BitmapData::readWrite), colour);

        juce::Graphics g (theirs);
        g.addTransform (juce::AffineTransform::scale (c.scale).translated (c.offset));
        g.setColour (colour);
        if (c.band)
            g.fillPath (path);
        else
            g.strokePath (path, c.round ? juce::PathStrokeType (c.width, juce::PathStrokeType::curved,
                                                                  juce::PathStrokeType::rounded)
                                        : juce::PathStrokeType (c.width, juce::PathStrokeType::mitered,
                                                                juce::PathStrokeType::butt));
        EXPECT_NE (largestDifference (mine, groundImage()), 0); // it drew
        // Elsewhere a pixel may differ by a few levels of coverage (the
        // framework keeps 1/256 of a pixel), and at a sharp bend by the
        // corner a bevel cuts off a mitre: at most a tenth of a pixel. Where
        // a line turns back on itself or bends sharper than its width, the
        // lanes end the stroke square at the bend and close its outside
        // with a wedge, where the framework rounds the tip: pixels further
        // off keep within the stroke's width of such a bend.
        int far = 0;
        for (int y = 0; y < mine.getHeight(); ++y)
            for (int x = 0; x < mine.getWidth(); ++x)
            {
                const auto p = mine.getPixelAt (x, y), q = theirs.getPixelAt (x, y);
                const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                          std::abs (p.getBlue() - q.getBlue()) });
                if (d <= 24)
                    continue;
                bool nearBend = false;
                for (size_t k = 1; c.sharp && k + 1 < c.top.points.size(); ++k)
                {
                    const auto bend = c.top.points[k] * c.scale + c.offset;
                    nearBend = nearBend || bend.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }) <= c.width * c.scale + 1.0f;
                }
                EXPECT_TRUE (nearBend) << "pixel " << x << "," << y << " off by " << d;
                ++far;
            }
        EXPECT_LE (far, 12);
    }

    // Nothing finite, nothing drawn; a band with a non-number point is left
    // out, the rest of a stroke is drawn.
    {
        auto image = groundImage();
        halc::LaneColumns lanes;
        lanes.addStroke (polyline ({ { nan, 3 }, { 10, nan } }), 2.0f);
        lanes.addStroke (polyline ({ { 3, 3 }, { std::numeric_limits<float>::infinity(), 9 } }), 2.0f, {}, true);
        ASSERT_TRUE (lanes.addBand ({ polyline ({ { 1, 1 }, { 9, nan } }), polyline ({ { 1, 9 }, { 9, 9 } }) }));
        lanes.addStroke (polyline ({ { 3, 3 }, { 10, 4 } }), nan);
        lanes.paint (juce::Image::BitmapData (image, juce::Image::BitmapData::readWrite), colour);
        EXPECT_EQ (largestDifference (image, groundImage()), 0);
    }
    // A band whose top runs backwards is refused, for the caller to draw as
    // a path.
    {
        halc::LaneColumns lanes;
        EXPECT_FALSE (lanes.addBand ({ polyline ({ { 1, 1 }, { 9, 2 }, { 8, 1 } }), polyline ({ { 1, 9 }, { 9, 9 }, { 10, 9 } }) }));
        EXPECT_TRUE (lanes.empty());
    }
}
