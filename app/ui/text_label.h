#pragma once

#include "app/ui/app_theme.h"
#include "app/ui/text_span.h"

#include <QStaticText>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorin::ui {

// Text painted in a theme text style and colour, re-read at paint time so it follows the
// theme. One line with an ellipsis, or wrapped rich text.
class TextLabel : public QWidget {
    Q_OBJECT
public:
    TextLabel(QString text, std::function<TextStyle()> style, ThemeColor color, QWidget *parent = nullptr);
    // Rich text that wraps within the width it is given.
    TextLabel(TextSpan span, std::function<TextStyle()> style, ThemeColor color, Qt::Alignment alignment,
              QWidget *parent = nullptr);

    void setText(const QString &text);
    void setSpan(const TextSpan &span);
    QString text() const { return m_rich ? m_span.plainText() : m_text; }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; update(); }
    // At most this many lines of wrapped text (0: no limit); the last ends in an ellipsis.
    void setMaxLines(int lines) { m_maxLines = lines; updateGeometry(); update(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_rich; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextStyle resolvedStyle() const;
    int clampedHeight(double height, const TextStyle &style) const;
    const QFont &cachedFont(const TextStyle &style) const;

    QString m_text;
    TextSpan m_span;
    bool m_rich = false;
    std::function<TextStyle()> m_style;
    ThemeColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    int m_maxLines = 0;
    mutable std::optional<TextStyle> m_fontStyle;
    mutable QFont m_font;
    mutable double m_fontScale = 0;
    mutable QStaticText m_static;
    mutable int m_staticWidth = -1;
    mutable QString m_staticSource;
};

} // namespace quorin::ui
