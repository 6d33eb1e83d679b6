#pragma once

#include "app/ui/app_theme.h"

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <optional>

class QPainter;

namespace quorin::ui {

// The app's icon font: screens name glyphs by their code point in the font's private-use
// range. Each code point is drawn with a glyph of the shipped Material Icons font.
inline constexpr char kIconFontFamily[] = "Material Icons";

struct IconGlyph {
    char32_t code;      // the code point screens use
    char32_t glyph;     // the code point in the shipped icon font
    const char *name;   // the glyph's name in the icon set
};

// Every code point in use, in ascending order.
const QList<IconGlyph> &iconTable();
std::optional<IconGlyph> iconGlyph(char32_t code);

QFont iconFont(double logicalSize);

// Paints the glyph of `code` centred in `box` at `logicalSize` in `color`. An unknown code
// point paints the set's "broken image" glyph, never nothing.
void paintIcon(QPainter &painter, const QRectF &box, char32_t code, double logicalSize, const QColor &color);

// An icon of the app's icon font, sized and coloured through the style-change helper so
// it follows zoom and theme. Without a size or colour of its own it takes the theme's
// icon settings.
class IconView : public QWidget {
    Q_OBJECT
public:
    explicit IconView(char32_t code, std::optional<double> logicalSize = std::nullopt,
                      std::optional<ThemeColor> color = std::nullopt, QWidget *parent = nullptr);
    char32_t code() const { return m_code; }
    void setCode(char32_t code);
    void setColor(std::optional<ThemeColor> color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double logicalSize() const;
    QColor color() const;

    char32_t m_code;
    std::optional<double> m_size;
    std::optional<ThemeColor> m_color;
};

// Images of the app's assets folder, drawn at any size.
enum class BrandMark { google, gmail, googleCalendar, outlook, slack, apple, microsoft };
QString assetsDir();
void setAssetsDir(const QString &dir);
// Our logo (the rounded "Q") at `logicalSize` device-independent pixels, for the
// device pixel ratio of `dpr`.
QPixmap logoPixmap(QSizeF logicalSize, double dpr = 1.0);
QPixmap brandPixmap(BrandMark mark, QSizeF logicalSize, double dpr = 1.0);
QString brandFileName(BrandMark mark);

} // namespace quorin::ui
