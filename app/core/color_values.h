#pragma once

#include <QString>

#include <cstddef>

namespace quorin {

// A colour number as it was given: whole or fractional. The printable forms write a
// fractional number with at least one decimal ("0.0"), a whole one without.
struct ColorNumber {
    ColorNumber(int whole) : value(whole), fractional(false) {}
    ColorNumber(double number) : value(number), fractional(true) {}
    double value;
    bool fractional;
    QString toString() const;
};

// A colour as red, green and blue on 0–255 (fractional while a conversion runs) and an
// alpha of 0–255. Everything reads the channels made whole and limited to 0–255.
struct RgbColor {
    RgbColor(ColorNumber red, ColorNumber green, ColorNumber blue, int alpha = 255)
        : storedRed(red), storedGreen(green), storedBlue(blue), alpha(alpha)
    {
    }
    ColorNumber storedRed, storedGreen, storedBlue;
    int alpha;

    int red() const;
    int green() const;
    int blue() const;
    bool operator==(const RgbColor &other) const;
    // "RgbColor(255, 0, 127, 255)", with the channels as read.
    QString toString() const;
};

// Hue in degrees (0–360), saturation and lightness in percent (0–100), alpha 0–255.
// Fractional parts are compared to six decimal places.
struct HslColor {
    ColorNumber hue, saturation, lightness;
    int alpha = 255;

    bool operator==(const HslColor &other) const;
    // "HslColor(0, 0, 100, 255)", with the numbers as stored.
    QString toString() const;
};

size_t qHash(const RgbColor &color, size_t seed = 0);
size_t qHash(const HslColor &color, size_t seed = 0);

} // namespace quorin
