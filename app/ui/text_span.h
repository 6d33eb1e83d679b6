#pragma once

#include "app/ui/app_theme.h"

#include <QList>
#include <QString>

#include <optional>

class QTextDocument;

namespace quorin::ui {

// A piece of rich text: its own text, optional style refinements and children, as the
// tooltips and snacks show them.
struct TextSpan {
    QString text;
    std::optional<QColor> color;
    std::optional<int> weight;
    std::optional<double> size;
    bool underline = false;
    QList<TextSpan> children;

    bool operator==(const TextSpan &) const = default;

    static TextSpan plain(const QString &text) { TextSpan s; s.text = text; return s; }
    TextSpan &add(const TextSpan &child) { children.append(child); return *this; }
    // All text of the span and its children, in order.
    QString plainText() const;
    // HTML for a QTextDocument whose default font is `base`.
    QString toHtml() const;
};

// Lays out `span` on `base` in `document`, centred or at the start, wrapping at `width`.
void layoutSpan(QTextDocument &document, const TextSpan &span, const TextStyle &base, double width, bool centred);

// `text` broken into at most `maxLines` lines of `width`, the last one ending in an
// ellipsis when the text goes on; the lines are joined by newlines.
QString elideToLines(const QString &text, const QFont &font, double width, int maxLines);

} // namespace quorin::ui
