// A two-colour linear gradient at any angle, painted as parallel lines one pixel apart, each in
// its own colour of the blend. The about window paints its credits background with it.
#pragma once

#include "kit/colours.h"

#include <cstdint>
#include <vector>

class QPaintDevice;
class QPainter;

namespace kit {

class KitHost;

// count = steps, at least 2; entry 0 is colour1 and entry count - 1 colour2, unchanged; entry i
// between them is each channel of colour1 plus i times (the channel's difference / count),
// rounded half to even. The divisor is the count, not count - 1: the entry before the last lies
// (count - 2) / count of the way and the last one jumps the rest. Returns the count.
int32_t BlendColors(ColourValue colour1, ColourValue colour2, int32_t steps, std::vector<ColourValue> &colours);

// a / b, or 0 for b = 0.
double Div(double a, double b);

class Gradient {
public:
    // The host takes the error reports; the gradient goes on after each.
    explicit Gradient(KitHost &host);

    // The colour where the gradient starts. A system colour's value is replaced by the desktop's
    // current colour of that index when it is set.
    ColourValue Color1() const { return m_color1; }
    void SetColor1(ColourValue value);
    // The colour where it ends.
    ColourValue Color2() const { return m_color2; }
    void SetColor2(ColourValue value);
    // The gradient's direction in degrees, counter-clockwise from rightwards: Color1 lies at the
    // side the direction points away from. Stored from 0 to below 360, except that a value a hair
    // below a multiple of 360 may round to exactly 360 in single precision.
    float Angle() const { return m_angle; }
    void SetAngle(float degrees);

    // Paints over the device's whole area. False, painting nothing, when there is no device or
    // its area is under 2 x 2 pixels.
    bool Draw(QPaintDevice *picObj);

    int32_t BlendColors(ColourValue colour1, ColourValue colour2, int32_t steps, std::vector<ColourValue> &colours);

private:
    int32_t DrawGradient(QPainter &painter, int32_t width, int32_t height);
    ColourValue Resolved(ColourValue value, const char *property);

    KitHost &m_host;
    ColourValue m_color1 = 0xFFFFD0;
    ColourValue m_color2 = 0x400000;
    float m_angle = 315;
};

} // namespace kit
