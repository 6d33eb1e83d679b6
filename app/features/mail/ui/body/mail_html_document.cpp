#include "app/features/mail/ui/body/mail_html_document.h"

#include "app/core/colors.h"
#include "app/features/mail/ui/body/dark_mode_mail_html.h"
#include "app/ui/app_theme.h"
#include "app/ui/ui_metrics.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace quorin::mail_ui {

namespace {

// One attribute of a tag: its name, and its value quoted or bare.
const QRegularExpression &attributePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(([^\s"'>/=]+)(\s*=\s*)("[^"]*"|'[^']*'|[^\s>]+))"));
    return pattern;
}

bool isAddressAttribute(QStringView name)
{
    static const QStringList names{QStringLiteral("href"),     QStringLiteral("src"),        QStringLiteral("srcset"),
                                   QStringLiteral("background"), QStringLiteral("poster"),   QStringLiteral("action"),
                                   QStringLiteral("formaction"), QStringLiteral("cite"),     QStringLiteral("longdesc"),
                                   QStringLiteral("data-src"),   QStringLiteral("lowsrc"),   QStringLiteral("dynsrc"),
                                   QStringLiteral("usemap"),     QStringLiteral("codebase"), QStringLiteral("data")};
    for (const QString &known : names) {
        if (name.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString secureTag(const QString &tag)
{
    QString out;
    out.reserve(tag.size() + 16);
    qsizetype at = 0;
    QRegularExpressionMatchIterator it = attributePattern().globalMatch(tag);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QStringView name = match.capturedView(1);
        QString value = match.captured(3);
        if (isAddressAttribute(name)) {
            value.replace(QLatin1String("http://"), QLatin1String("https://"));
        } else if (name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0) {
            static const QRegularExpression cssUrl(QStringLiteral(R"((url\(\s*(?:&quot;|["'])?)http://)"),
                                                   QRegularExpression::CaseInsensitiveOption);
            value.replace(cssUrl, QStringLiteral("\\1https://"));
        } else {
            continue;
        }
        out += tag.mid(at, match.capturedStart(3) - at);
        out += value;
        at = match.capturedEnd(3);
    }
    out += tag.mid(at);
    return out;
}

} // namespace

QString secureUrlAttributes(const QString &html)
{
    if (!html.contains(QLatin1String("http://")))
        return html;
    QString out;
    out.reserve(html.size() + 64);
    const qsizetype size = html.size();
    qsizetype i = 0;
    while (i < size) {
        const qsizetype open = html.indexOf(QLatin1Char('<'), i);
        if (open < 0 || open + 1 >= size) {
            out += QStringView(html).mid(i);
            break;
        }
        out += QStringView(html).mid(i, open - i);
        if (QStringView(html).mid(open).startsWith(QLatin1String("<!--"))) {
            const qsizetype close = html.indexOf(QLatin1String("-->"), open + 4);
            const qsizetype end = close < 0 ? size : close + 3;
            out += QStringView(html).mid(open, end - open);
            i = end;
            continue;
        }
        if (!html.at(open + 1).isLetter()) {
            out += QLatin1Char('<');
            i = open + 1;
            continue;
        }
        // The tag runs to the first '>' outside a quoted value.
        qsizetype end = open + 1;
        QChar quote;
        for (; end < size; ++end) {
            const QChar c = html.at(end);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                break;
            }
        }
        end = std::min(end + 1, size);
        out += secureTag(html.mid(open, end - open));
        i = end;
    }
    return out;
}

QString pageNumber(double value)
{
    QString text = QString::number(value, 'g', 17);
    // The shortest form that reads back as the same number.
    for (int precision = 1; precision <= 17; ++precision) {
        const QString candidate = QString::number(value, 'g', precision);
        if (candidate.toDouble() == value) {
            text = candidate;
            break;
        }
    }
    if (text.contains(QLatin1Char('e')))
        text = QString::number(value, 'f', 1);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString mailHtmlDocument(const QString &bodyHtml, bool isDark, double contentWidth)
{
    QString body = bodyHtml.isEmpty() ? QStringLiteral("(No Content)") : secureUrlAttributes(bodyHtml);
    if (isDark)
        body = darkModeMailHtml(body);
    const int fontSize = int(ui::bodyLargeTextStyle().size * ui::UiMetrics::instance().textScale());
    const QString selection = colorToHex(isDark ? QColor(102, 128, 158) : QColor(183, 216, 255));

    QString page;
    page.reserve(body.size() + 2048);
    page += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
                           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n");
    page += isDark ? QStringLiteral("<meta name=\"color-scheme\" content=\"light dark\">\n") : QStringLiteral("\n");
    page += QStringLiteral("<style>\n"
                           ":root {\n"
                           "--ui-sans: \"Segoe UI Variable\", \"Segoe UI\", system-ui, -apple-system, Arial, sans-serif;\n"
                           "--ui-kr: \"Pretendard Variable\", \"Noto Sans KR\", \"Malgun Gothic\", sans-serif;\n"
                           "}\n"
                           "body { font-family: var(--ui-sans), var(--ui-kr);  }\n"
                           ".copy, .nav, .label { font-weight: 500; }  /* 400\uac00 \ub108\ubb34 \uc587\uc73c\uba74 500~600 */\n"
                           "* {\n"
                           "font-family: sans-serif;\n"
                           "}\n"
                           "html, body {\n"
                           "margin: 0;\n"
                           "padding: 0;\n"
                           "overflow: hidden;\n"
                           "font-size: ");
    page += QString::number(fontSize);
    page += QStringLiteral("px;\n"
                           "}\n"
                           "p {\n"
                           "padding-left: 8px;\n"
                           "padding-right: 8px;\n"
                           "}\n"
                           "::selection {\n"
                           "background: ");
    page += selection;
    page += QStringLiteral(";\n"
                           "}\n"
                           ".tmail-content {\n"
                           "min-height: 0.0px;\n"
                           "min-width: ");
    page += pageNumber(contentWidth);
    page += QStringLiteral("px;\n"
                           "overflow: auto;\n"
                           "}\n"
                           ".tmail-content::-webkit-scrollbar {\n"
                           "display: none;\n"
                           "}\n"
                           ".tmail-content {\n"
                           "-ms-overflow-style: none;  /* IE and Edge */\n"
                           "scrollbar-width: none;  /* Firefox */\n"
                           "}\n"
                           "\n"
                           "\n"
                           "</style>\n"
                           "</head>\n");
    page += body;
    page += QStringLiteral("\n"
                           "<script>\n"
                           "const lazyImages = document.querySelectorAll('[lazy]');\n"
                           "const lazyImageObserver = new IntersectionObserver((entries, observer) => {\n"
                           "entries.forEach((entry) => {\n"
                           "if (entry.isIntersecting) {\n"
                           "const lazyImage = entry.target;\n"
                           "const src = lazyImage.dataset.src;\n"
                           "lazyImage.tagName.toLowerCase() === 'img'\n"
                           "? lazyImage.src = src\n"
                           ": lazyImage.style.backgroundImage = \"url('\" + src + \"')\";\n"
                           "lazyImage.removeAttribute('lazy');\n"
                           "observer.unobserve(lazyImage);\n"
                           "}\n"
                           "});\n"
                           "});\n"
                           "\n"
                           "lazyImages.forEach((lazyImage) => {\n"
                           "lazyImageObserver.observe(lazyImage);\n"
                           "});\n"
                           "</script>\n"
                           "\n"
                           "</body>\n"
                           "</html>\n");
    return page;
}

} // namespace quorin::mail_ui
