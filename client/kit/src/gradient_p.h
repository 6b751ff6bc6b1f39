// The lines of one gradient drawing, worked out without painting, for the painter and the tests.
#pragma once

#include "kit/colours.h"

#include <QPoint>

#include <vector>

namespace kit {

struct FloatPoint {
    float x = 0;
    float y = 0;
};

// Turns point about centre by degrees; a positive angle turns it counter-clockwise as the user
// sees the screen (y grows downwards).
void RotatePoint(FloatPoint centre, FloatPoint &point, float degrees);

// The stored form of an angle: degrees - 360 * floor(degrees / 360), in single precision.
float NormalisedAngle(float degrees);

struct GradientLines {
    // Line k runs from points[2k] to points[2k + 1]; an odd last point has no partner.
    std::vector<QPoint> points;
    std::vector<ColourValue> colours;
    int lineCount() const { return int(points.size() / 2); }
};

GradientLines PlanGradient(float angle, ColourValue colour1, ColourValue colour2, int width, int height);

} // namespace kit
