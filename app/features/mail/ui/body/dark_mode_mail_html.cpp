#include "app/features/mail/ui/body/dark_mode_mail_html.h"

#include "app/core/colors.h"
#include "app/core/html/bounded_html.h"
#include "app/features/mail/ui/body/mail_html_writer.h"

#include <QSet>
#include <QStringList>

#include <cmath>

namespace quorin::mail_ui {

namespace {

int roundedChannel(double value)
{
    return int(std::clamp(std::round(value), 0.0, 255.0));
}

double hueToChannel(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    else if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 1.0 / 2)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

double toScale(double x)
{
    return 1 - x < 0.000001 ? 255.0 : x * 255;
}

// The tags whose inline colours are rewritten.
const QSet<QString> &rewrittenTags()
{
    static const QSet<QString> tags = [] {
        QSet<QString> names;
        for (const char *name :
             {"body", "p", "h1", "h2", "h3", "h4", "h5", "h6", "a", "span", "div", "td", "th", "li", "table", "link", "ul",
              "tbody", "tr", "font", "b", "u", "title", "time", "thead", "tfoot", "textarea", "template", "svg", "sup",
              "summary", "sub", "style", "strong", "source", "small", "select", "section", "search", "script", "samp", "s",
              "ruby", "rt", "rp", "q", "progress", "pre", "param", "output", "option", "optgroup", "ol", "object",
              "noscript", "nav", "meter", "meta", "menu", "mark", "legend", "label", "kbd", "ins", "input"})
            names.insert(QString::fromLatin1(name));
        return names;
    }();
    return tags;
}

// The colour of a declaration's or attribute's value ("#abc" is read as "#aabbcc").
std::optional<QColor> colorOf(const QString &value)
{
    return readCssColor(value);
}

QString rewrittenStyle(const QString &style, bool body)
{
    QStringList declarations;
    for (const QString &piece : style.split(QLatin1Char(';'))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            declarations << trimmed;
    }
    for (const char *name : {"color", "background", "background-color", "font-color"}) {
        const QString property = QString::fromLatin1(name) + QLatin1Char(':');
        qsizetype match = -1;
        for (qsizetype i = 0; i < declarations.size() && match < 0; ++i) {
            if (declarations.at(i).startsWith(property))
                match = i;
        }
        QString raw;
        if (match >= 0) {
            raw = declarations.at(match).mid(property.size()).section(QLatin1Char(':'), 0, 0);
            if (const qsizetype bang = raw.indexOf(QLatin1Char('!')); bang >= 0)
                raw.truncate(bang);
        }
        const QString value = raw.trimmed();
        if (value == QLatin1String("transparent") || value == QLatin1String("inherit"))
            continue;
        QString replacement;
        if (body) {
            const QString forced = QString::fromLatin1(name) == QLatin1String("color") ? colorToHex(QColor(255, 255, 255))
                                                                                        : colorToHex(QColor(58, 58, 60));
            replacement = forced + QStringLiteral("!important");
            if (value.isEmpty()) {
                declarations << QString::fromLatin1(name) + QStringLiteral(": ") + replacement;
                continue;
            }
        } else {
            if (value.isEmpty())
                continue;
            const std::optional<QColor> color = colorOf(value);
            // What cannot be read (a name outside the palette, "currentColor", a url())
            // stays as written: read as transparent black it would turn white.
            if (!color)
                continue;
            replacement = invertedLightnessText(*color);
        }
        const QString from = property + raw;
        const QString to = QString::fromLatin1(name) + QStringLiteral(": ") + replacement;
        const QString rewrittenMatch = QString(declarations.at(match)).replace(from, to);
        for (QString &declaration : declarations) {
            if (declaration.startsWith(property))
                declaration = rewrittenMatch;
        }
    }
    return declarations.join(QStringLiteral("; "));
}

} // namespace

QString invertedLightnessText(const QColor &color)
{
    const int r8 = color.red(), g8 = color.green(), b8 = color.blue();
    double hue = 0, saturation = 0, lightness = 0;
    if (r8 == 0 && g8 == 0 && b8 == 0) {
        lightness = 0;
    } else if (r8 == 255 && g8 == 255 && b8 == 255) {
        lightness = 100;
    } else if (r8 == g8 && g8 == b8) {
        lightness = r8 / 255.0 * 100;
    } else {
        const double r = r8 / 255.0, g = g8 / 255.0, b = b8 / 255.0;
        const double max = std::max({r, g, b}), min = std::min({r, g, b});
        const double l = (max + min) / 2;
        const double s = l > 0.5 ? (max - min) / (2 - max - min) : (max - min) / (max + min);
        double h = 0;
        if (max != min) {
            if (max != r)
                h = max != g ? ((r - g) / (max - min) + 4) / 6 : ((b - r) / (max - min) + 2) / 6;
            else
                h = ((g - b) / (max - min) + (g < b ? 6 : 0)) / 6;
        }
        hue = h * 360;
        saturation = s * 100;
        lightness = l * 100;
    }
    hue = std::fmod(hue + 180, 360);
    const double h = hue / 360, s = saturation / 100, l = lightness / 100;
    double r = l, g = l, b = l;
    if (s != 0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        r = hueToChannel(p, q, h + 1.0 / 3);
        g = hueToChannel(p, q, h);
        b = hueToChannel(p, q, h - 1.0 / 3);
    }
    const int red = roundedChannel(255 - toScale(r));
    const int green = roundedChannel(255 - toScale(g));
    const int blue = roundedChannel(255 - toScale(b));
    if (color.alpha() < 255) {
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(red)
            .arg(green)
            .arg(blue)
            .arg(QString::number(color.alphaF(), 'g', 3));
    }
    return colorToHex(QColor(red, green, blue));
}

QString darkModeMailHtml(const QString &html)
{
    const html::BoundedHtml parsed(html.toUtf8(), html::kWholeInput);
    const GumboNode *body = parsed.body();
    if (!body)
        return {};
    HtmlWriteRules rules;
    rules.attributes = [](const GumboNode *, const QString &tag, HtmlAttributes &attributes) {
        if (!rewrittenTags().contains(tag))
            return;
        const bool isBody = tag == QLatin1String("body");
        bool hadStyle = false;
        for (auto &[name, value] : attributes) {
            if (name == QLatin1String("style")) {
                value = rewrittenStyle(value, isBody);
                hadStyle = true;
            } else if (!isBody && name == QLatin1String("bgcolor") && value != QLatin1String("transparent")
                       && !value.trimmed().isEmpty()) {
                if (const std::optional<QColor> color = colorOf(value.trimmed()))
                    value = invertedLightnessText(*color);
            }
        }
        if (!hadStyle)
            attributes.append({QStringLiteral("style"), rewrittenStyle(QString(), isBody)});
    };
    return writeHtml(body, rules);
}

} // namespace quorin::mail_ui
