/*
 * Fills a paint device with a linear colour gradient made of parallel one-pixel lines.
 * PlanGradient turns a segment longer than the picture's diagonal so it lies across the gradient's
 * angle, sets it against the starting edge, and steps it one pixel at a time until it has passed
 * the far edge. BlendColors then gives each line a colour between the two end colours. Gradient
 * keeps the colours and angle that its setters store, and Draw paints the plan, passing errors to
 * the host's error entry.
 */
#include "kit/gradient.h"

#include "gradient_p.h"
#include "kit/kithost.h"

#include "logger/procedure.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// Half-way values go to the even neighbour, as the original arithmetic rounds.
int32_t RoundEven(double value)
{
    return static_cast<int32_t>(std::nearbyint(value));
}

constexpr double RadiansPerDegree = 0.017453292519943278;

enum class Sector { First, Second, Third, Other };

// The bounds belong to the ranges, the first range that holds the angle wins.
Sector SectorOf(float angle)
{
    if (angle >= 0 && angle <= 90)
        return Sector::First;
    if (angle > 90 && angle <= 180)
        return Sector::Second;
    if (angle > 180 && angle <= 270)
        return Sector::Third;
    return Sector::Other;
}

} // namespace

double Div(double a, double b)
{
    return b == 0 ? 0 : a / b;
}

// Colours are packed with red in the low byte, green in the next and blue in the third. At least
// two colours are made. The two ends are the inputs exactly, and colour i adds i steps, rounded.
// Example: red from 0 to 255 over 4 steps gives a step of 63.75, so the colours are 0, 64, 128
// (127.5 rounded to even) and 255.
int32_t BlendColors(ColourValue colour1, ColourValue colour2, int32_t steps, std::vector<ColourValue> &colours)
{
    const int32_t count = std::max(steps, 2);
    const int r1 = colour1 & 0xFF, g1 = (colour1 & 0xFF00) >> 8, b1 = (colour1 & 0xFF0000) >> 16;
    const int r2 = colour2 & 0xFF, g2 = (colour2 & 0xFF00) >> 8, b2 = (colour2 & 0xFF0000) >> 16;
    const float redStep = float(Div(r2 - r1, count));
    const float greenStep = float(Div(g2 - g1, count));
    const float blueStep = float(Div(b2 - b1, count));
    // assign replaces whatever the vector held with count zeros.
    colours.assign(size_t(count), 0);
    colours.front() = colour1;
    colours.back() = colour2;
    for (int32_t i = 1; i < count - 1; ++i) {
        const int32_t red = RoundEven(r1 + double(i) * redStep);
        const int32_t green = RoundEven(g1 + double(i) * greenStep);
        const int32_t blue = RoundEven(b1 + double(i) * blueStep);
        colours[size_t(i)] = red + green * 256 + blue * 65536;
    }
    return count;
}

void RotatePoint(FloatPoint centre, FloatPoint &point, float degrees)
{
    const float r = float(double(degrees) * RadiansPerDegree);
    const float dx = float(double(point.x) - centre.x);
    const float dy = float(double(point.y) - centre.y);
    point.x = float(centre.x + (dx * std::cos(double(r)) + dy * std::sin(double(r))));
    point.y = float(centre.y - (dx * std::sin(double(r)) - dy * std::cos(double(r))));
}

float NormalisedAngle(float degrees)
{
    const double value = degrees;
    // floor keeps the result in [0, 360) for negative angles too: -90 becomes 270, and 450 becomes
    // 90.
    return float(value - 360.0 * std::floor(value / 360.0));
}

GradientLines PlanGradient(float angle, ColourValue colour1, ColourValue colour2, int width, int height)
{
    // The halving is integer division, so a width of 101 gives a centre of 50.
    const FloatPoint centre{float(width / 2), float(height / 2)};
    const double side = std::max(width, height);
    // Half the diagonal of a square on the longer side, plus one pixel, so the turned segment
    // still spans the picture. For 100 by 50: side 100, radius (141.42 + 2) / 2, about 71.7.
    const float radius = float((std::sqrt(side * side + side * side) + 2) / 2);
    FloatPoint p0{float(double(centre.x) - radius), centre.y};
    FloatPoint p1{float(double(centre.x) + radius), centre.y};
    // The segment turns to lie at right angles to the gradient's direction.
    const float turn = NormalisedAngle(float(double(angle) + 90));
    RotatePoint(centre, p0, turn);
    RotatePoint(centre, p1, turn);

    // The offset sets the segment against the edge where the gradient starts; the step marches
    // it across to the opposite edge, one pixel per line.
    const bool steep = std::fabs(double(p0.x) - p1.x) <= std::fabs(double(p0.y) - p1.y);
    const double maxX = std::max(p0.x, p1.x), minX = std::min(p0.x, p1.x);
    const double maxY = std::max(p0.y, p1.y), minY = std::min(p0.y, p1.y);
    float xOffset = 0, yOffset = 0;
    int xStep = 0, yStep = 0;
    // Other takes every angle that none of the first three sectors holds, which for a normalised
    // angle is anything above 270.
    switch (SectorOf(angle)) {
    case Sector::First:
        if (steep)
            xOffset = float(-maxX), xStep = 1;
        else
            yOffset = float(height - minY), yStep = -1;
        break;
    case Sector::Second:
        if (steep)
            xOffset = float(width - minX), xStep = -1;
        else
            yOffset = float(height - minY), yStep = -1;
        break;
    case Sector::Third:
        if (steep)
            xOffset = float(width - minX), xStep = -1;
        else
            yOffset = float(-maxY), yStep = 1;
        break;
    case Sector::Other:
        if (steep)
            xOffset = float(-maxX), xStep = 1;
        else
            yOffset = float(-maxY), yStep = 1;
        break;
    }

    GradientLines lines;
    std::vector<QPoint> &points = lines.points;
    // Room for 1000 points up front; the loop below grows it in blocks of 1000.
    points.reserve(1000);
    points.emplace_back(RoundEven(double(p0.x) + xOffset), RoundEven(double(p0.y) + yOffset));
    points.emplace_back(RoundEven(double(p1.x) + xOffset), RoundEven(double(p1.y) + yOffset));
    const auto beyond = [&](QPoint p) {
        if (xStep > 0)
            return p.x() > width;
        if (xStep < 0)
            return p.x() < 0;
        if (yStep > 0)
            return p.y() > height;
        return p.y() < 0;
    };
    // The test looks at the last two points whichever lines they belong to, so the run can end
    // right after the first point of a new line.
    do {
        if (points.size() % 1000 == 0)
            points.reserve(points.size() + 1000);
        // Each new point is the point two places back, moved one step. Points therefore alternate
        // between the two ends, and every pair is the previous line shifted by one pixel.
        points.push_back(points[points.size() - 2] + QPoint(xStep, yStep));
    } while (!(beyond(points[points.size() - 1]) && beyond(points[points.size() - 2])));

    // Half the point count, rounded to even, gives the number of colours. For example, 9 points
    // give 4 colours for 4 lines, and 7 points give 4 colours for 3 lines.
    BlendColors(colour1, colour2, RoundEven(double(points.size()) / 2), lines.colours);
    return lines;
}

Gradient::Gradient(KitHost &host) : m_host(host) {}

// Returns the value as given, unless it names a system colour, in which case it returns that
// colour's current value. The lookup runs inside the error entry's procedure.
ColourValue Gradient::Resolved(ColourValue value, const char *property)
{
    ColourValue stored = value;
    logger::Procedure set(m_host.ErrorEntry(), "Gradient", property);
    set.Run([&] {
        if (const auto index = SystemColourIndex(value))
            stored = SystemColour(*index);
    });
    return stored;
}

void Gradient::SetColor1(ColourValue value)
{
    m_color1 = Resolved(value, "Color1");
}

void Gradient::SetColor2(ColourValue value)
{
    m_color2 = Resolved(value, "Color2");
}

void Gradient::SetAngle(float degrees)
{
    m_angle = NormalisedAngle(degrees);
}

bool Gradient::Draw(QPaintDevice *picObj)
{
    // A picture 1 pixel or less on a side is never drawn; Draw returns false without using the
    // error entry.
    if (picObj == nullptr || picObj->width() <= 1 || picObj->height() <= 1)
        return false;
    int32_t drawn = 0;
    logger::Procedure draw(m_host.ErrorEntry(), "Gradient", "Draw");
    draw.Run([&] {
        QPainter painter(picObj);
        drawn = DrawGradient(painter, picObj->width(), picObj->height());
    });
    return drawn > 0;
}

int32_t Gradient::BlendColors(ColourValue colour1, ColourValue colour2, int32_t steps, std::vector<ColourValue> &colours)
{
    return kit::BlendColors(colour1, colour2, steps, colours);
}

int32_t Gradient::DrawGradient(QPainter &painter, int32_t width, int32_t height)
{
    GradientLines lines;
    logger::Procedure draw(m_host.ErrorEntry(), "Gradient", "DrawGradient");
    draw.Run([&] { lines = PlanGradient(m_angle, m_color1, m_color2, width, height); });
    int32_t drawn = 0;
    painter.save();
    // With antialiasing off, each line stays on whole pixels and does not blend into its
    // neighbours.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // lineCount drops any unpaired last point. The rounding in PlanGradient always leaves at least
    // as many colours as lines, so the index stays in range.
    for (int k = 0; k < lines.lineCount(); ++k) {
        painter.setPen(QPen(ToQColor(lines.colours[size_t(k)]), 1));
        painter.drawLine(lines.points[size_t(2 * k)], lines.points[size_t(2 * k + 1)]);
        ++drawn;
    }
    painter.restore();
    // Reports points, not lines: two per drawn line.
    return 2 * drawn;
}

} // namespace kit
