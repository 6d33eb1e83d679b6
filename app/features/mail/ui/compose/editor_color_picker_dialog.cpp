/*
 * Draws a colour palette panel of one or two sections and reports the colour picked, or an empty
 * value for a reset, through the section's handler. A section number, 0 for background and 1 for
 * font, selects the geometry, the marked colour and the handler alike. Painting and hit testing
 * both derive their rectangles from the same layout functions, so what is drawn and what reacts
 * stay aligned. That layout is worked out in unscaled units and multiplied by the ui::px scale
 * only when drawn or compared with the mouse.
 */
#include "app/features/mail/ui/compose/editor_color_picker_dialog.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/ui_metrics.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorin::mail_ui {

namespace {

// Unscaled units. Eleven swatches and their ten gaps take 11 * 20 + 10 * 2 = 240, the width left
// in a single section panel of 272 after two margins of 16.
constexpr double kSwatch = 20, kGap = 2, kBlockGap = 12, kMargin = 16, kSectionGap = 24;
constexpr double kTitleHeight = 20, kResetHeight = 24, kResetWidth = 120;
constexpr char32_t kCheckGlyph = 59414;

QColor rgb(unsigned value)
{
    return QColor::fromRgb(QRgb(0xff000000u | value));
}

// Turns an 8-bit sRGB channel into linear light from 0 to 1, as the luminance weights below apply
// to linear values only.
double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor &color)
{
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
}

// Compares red, green and blue but not alpha, so a translucent colour still matches its palette
// entry. An empty optional matches nothing, which leaves a section without a check mark.
bool sameColor(const std::optional<QColor> &a, const QColor &b)
{
    return a && a->red() == b.red() && a->green() == b.green() && a->blue() == b.blue();
}

} // namespace

const EditorPalette &editorPalette()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid and
    // callers must not expect a fresh copy.
    static const EditorPalette palette = [] {
        // Shades 50, 100, 200, 300, 400, 500, 600, 700, 800, 900 of each hue.
        const unsigned hues[11][10] = {
            {0xFFEBEE, 0xFFCDD2, 0xEF9A9A, 0xE57373, 0xEF5350, 0xF44336, 0xE53935, 0xD32F2F, 0xC62828, 0xB71C1C},
            {0xFBE9E7, 0xFFCCBC, 0xFFAB91, 0xFF8A65, 0xFF7043, 0xFF5722, 0xF4511E, 0xE64A19, 0xD84315, 0xBF360C},
            {0xFFF3E0, 0xFFE0B2, 0xFFCC80, 0xFFB74D, 0xFFA726, 0xFF9800, 0xFB8C00, 0xF57C00, 0xEF6C00, 0xE65100},
            {0xFFFDE7, 0xFFF9C4, 0xFFF59D, 0xFFF176, 0xFFEE58, 0xFFEB3B, 0xFDD835, 0xFBC02D, 0xF9A825, 0xF57F17},
            {0xF1F8E9, 0xDCEDC8, 0xC5E1A5, 0xAED581, 0x9CCC65, 0x8BC34A, 0x7CB342, 0x689F38, 0x558B2F, 0x33691E},
            {0xE8F5E9, 0xC8E6C9, 0xA5D6A7, 0x81C784, 0x66BB6A, 0x4CAF50, 0x43A047, 0x388E3C, 0x2E7D32, 0x1B5E20},
            {0xE0F2F1, 0xB2DFDB, 0x80CBC4, 0x4DB6AC, 0x26A69A, 0x009688, 0x00897B, 0x00796B, 0x00695C, 0x004D40},
            {0xE1F5FE, 0xB3E5FC, 0x81D4FA, 0x4FC3F7, 0x29B6F6, 0x03A9F4, 0x039BE5, 0x0288D1, 0x0277BD, 0x01579B},
            {0xE8EAF6, 0xC5CAE9, 0x9FA8DA, 0x7986CB, 0x5C6BC0, 0x3F51B5, 0x3949AB, 0x303F9F, 0x283593, 0x1A237E},
            {0xEDE7F6, 0xD1C4E9, 0xB39DDB, 0x9575CD, 0x7E57C2, 0x673AB7, 0x5E35B1, 0x512DA8, 0x4527A0, 0x311B92},
            {0xF3E5F5, 0xE1BEE7, 0xCE93D8, 0xBA68C8, 0xAB47BC, 0x9C27B0, 0x8E24AA, 0x7B1FA2, 0x6A1B9A, 0x4A148C},
        };
        // With white before and black after them, these nine greys fill the eleven columns of the
        // first row.
        const unsigned greys[9] = {0xF5F5F5, 0xEEEEEE, 0xE0E0E0, 0xBDBDBD, 0x9E9E9E, 0x757575, 0x616161, 0x424242, 0x212121};
        EditorPalette made;
        made.firstRow << rgb(0xFFFFFF);
        for (unsigned grey : greys)
            made.firstRow << rgb(grey);
        made.firstRow << rgb(0x000000);
        for (const auto &hue : hues) {
            // Index 5 is shade 500, which goes to the second row and is left out of the grid
            // column below it. Each grid column therefore has nine shades, and its row 5 holds
            // shade 600.
            made.secondRow << rgb(hue[5]);
            QList<QColor> column;
            for (int shade = 0; shade < 10; ++shade) {
                if (shade != 5)
                    column << rgb(hue[shade]);
            }
            made.gridColumns << column;
        }
        return made;
    }();
    return palette;
}

// The parameters name the font first, but both arrays are filled background first to match the
// section numbers. Swapping either order would mark or report the wrong section.
EditorColorPickerDialog::EditorColorPickerDialog(MailColorPickerType type, std::optional<QColor> fontColor,
                                                 std::optional<QColor> backgroundColor, Handler onFontColor,
                                                 Handler onBackgroundColor, QWidget *parent)
    : QWidget(parent), m_type(type), m_marked{backgroundColor, fontColor}, m_handlers{std::move(onBackgroundColor), std::move(onFontColor)}
{
    setObjectName(QStringLiteral("editorColorPickerDialog"));
    resize(sizeHint());
}

QSize EditorColorPickerDialog::sizeHint() const
{
    // Two sections need 16 + 240 + 24 + 240 + 16 = 536. The grid ends at 344 from the top, inside
    // the height of 358.
    return QSize(int(ui::px(m_type == MailColorPickerType::both ? 536 : 272)), int(ui::px(358)));
}

// The order here is also the order from left to right.
QList<int> EditorColorPickerDialog::sections() const
{
    switch (m_type) {
    case MailColorPickerType::text:
        return {1};
    case MailColorPickerType::background:
        return {0};
    case MailColorPickerType::both:
        break;
    }
    return {0, 1};
}

QPointF EditorColorPickerDialog::sectionOrigin(int section) const
{
    const QList<int> shown = sections();
    // Dividing by the scale brings the widget's real width back to layout units. At 536 the inner
    // width is 504 and each share is (504 - 24) / 2 = 240, so the font section starts at x = 280.
    const double inner = width() / ui::px(1) - 2 * kMargin;
    const double share = shown.size() == 2 ? (inner - kSectionGap) / 2 : inner;
    // The place is the position among the shown sections, not the section number: a font section
    // shown alone starts at the left margin. A hidden section would give -1, so callers check for
    // it first.
    const int place = int(shown.indexOf(section));
    return QPointF(kMargin + place * (share + kSectionGap), kMargin);
}

QList<EditorColorPickerDialog::Swatch> EditorColorPickerDialog::swatches(int section) const
{
    QList<Swatch> made;
    if (!sections().contains(section))
        return made;
    const EditorPalette &palette = editorPalette();
    // Skips the title and the reset button with the gap after each: 16 + 20 + 12 + 24 + 12 puts
    // the first row at y = 84, the second row at 116 and the grid at 148.
    const QPointF origin = sectionOrigin(section) + QPointF(0, kTitleHeight + kBlockGap + kResetHeight + kBlockGap);
    for (int i = 0; i < palette.firstRow.size(); ++i) {
        const QColor color = palette.firstRow.at(i);
        // The first row runs from white to black, so the check mark's colour follows luminance:
        // 0xE0E0E0, at about 0.75, gets a black mark and 0xBDBDBD, at about 0.51, a white one.
        made << Swatch{QRectF(origin.x() + i * (kSwatch + kGap), origin.y(), kSwatch, kSwatch), color,
                       relativeLuminance(color) > 0.6};
    }
    const double second = origin.y() + kSwatch + kBlockGap;
    for (int i = 0; i < palette.secondRow.size(); ++i)
        made << Swatch{QRectF(origin.x() + i * (kSwatch + kGap), second, kSwatch, kSwatch), palette.secondRow.at(i), false};
    const double grid = second + kSwatch + kBlockGap;
    for (int column = 0; column < palette.gridColumns.size(); ++column) {
        const QList<QColor> &shades = palette.gridColumns.at(column);
        // Rows 0 and 1 are the pale shades 50 and 100, which need the black mark.
        for (int row = 0; row < shades.size(); ++row)
            made << Swatch{QRectF(origin.x() + column * (kSwatch + kGap), grid + row * (kSwatch + kGap), kSwatch, kSwatch),
                           shades.at(row), row < 2};
    }
    return made;
}

QRectF EditorColorPickerDialog::colorRect(int section, const QColor &color) const
{
    // The first match wins, so palette colours must stay distinct: a repeated colour would always
    // give the rectangle of its first swatch, and the later one would not react to the mouse.
    for (const Swatch &swatch : swatches(section)) {
        if (sameColor(color, swatch.color)) {
            const QRectF r = swatch.rect;
            return QRectF(ui::px(r.x()), ui::px(r.y()), ui::px(r.width()), ui::px(r.height()));
        }
    }
    return {};
}

QRectF EditorColorPickerDialog::resetRect(int section) const
{
    if (!sections().contains(section))
        return {};
    const QPointF origin = sectionOrigin(section) + QPointF(0, kTitleHeight + kBlockGap);
    return QRectF(ui::px(origin.x()), ui::px(origin.y()), ui::px(kResetWidth), ui::px(kResetHeight));
}

void EditorColorPickerDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double unit = ui::px(1);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6 * unit, 6 * unit);
    painter.fillPath(panel, ui::themeScrimColor());
    for (const int section : sections()) {
        const QPointF origin = sectionOrigin(section);
        QFont title = ui::titleSmallTextStyle().font();
        painter.setFont(title);
        // This pen also draws the reset label further down. It is set again for each section,
        // after the previous section's icon painting.
        painter.setPen(ui::themeOnBackgroundColor());
        painter.drawText(QRectF(origin.x() * unit, origin.y() * unit, 240 * unit, kTitleHeight * unit), Qt::AlignLeft | Qt::AlignVCenter,
                         section == 0 ? QStringLiteral("Background color") : QStringLiteral("Font color"));
        const QRectF reset = resetRect(section);
        QPainterPath resetPath;
        resetPath.addRoundedRect(reset, 4 * unit, 4 * unit);
        painter.fillPath(resetPath, ui::themeInversePrimaryColor());
        painter.setFont(ui::labelMediumTextStyle().font());
        painter.drawText(reset, Qt::AlignCenter, QStringLiteral("Reset to default"));
        for (const Swatch &swatch : swatches(section)) {
            const QRectF box(swatch.rect.x() * unit, swatch.rect.y() * unit, swatch.rect.width() * unit, swatch.rect.height() * unit);
            painter.fillRect(box, swatch.color);
            if (sameColor(m_marked[section], swatch.color))
                ui::paintIcon(painter, box, kCheckGlyph, 16, swatch.darkMark ? QColor(Qt::black) : QColor(Qt::white));
        }
    }
}

void EditorColorPickerDialog::mousePressEvent(QMouseEvent *event)
{
    // A press on the panel is the panel's: only one beside it closes the dialog.
    event->accept();
}

void EditorColorPickerDialog::mouseReleaseEvent(QMouseEvent *event)
{
    // The release position alone picks the target, in widget pixels like the scaled rectangles. A
    // release in a gap, on a title or on the margin changes nothing.
    const QPointF at = event->position();
    for (const int section : sections()) {
        if (resetRect(section).contains(at)) {
            // The mark is cleared before the handler runs, so a handler that reads the marked
            // colour already sees the new state. The same order holds for a swatch.
            m_marked[section].reset();
            update();
            // A handler may be empty, and calling an empty std::function throws. The mark still
            // changes without one.
            if (m_handlers[section])
                m_handlers[section](std::nullopt);
            return;
        }
        for (const Swatch &swatch : swatches(section)) {
            if (colorRect(section, swatch.color).contains(at)) {
                m_marked[section] = swatch.color;
                update();
                if (m_handlers[section])
                    m_handlers[section](swatch.color);
                return;
            }
        }
    }
}

} // namespace quorin::mail_ui
