#pragma once

// The editor's colour dialog: the palette for the background (highlight) colour and the
// font colour of the selected text, each with "Reset to default". It only reports
// choices; the toolbar turns them into editor commands.

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorin::mail_ui {

enum class MailColorPickerType { text, background, both };

// The 121 colours in their three blocks: the first row, the second row, and the grid by
// column (each hue's shades 50 to 900 without 500).
struct EditorPalette {
    QList<QColor> firstRow, secondRow;
    QList<QList<QColor>> gridColumns;
};
const EditorPalette &editorPalette();

class EditorColorPickerDialog : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<void(std::optional<QColor>)>;
    EditorColorPickerDialog(MailColorPickerType type, std::optional<QColor> fontColor, std::optional<QColor> backgroundColor,
                            Handler onFontColor, Handler onBackgroundColor, QWidget *parent = nullptr);

    std::optional<QColor> markedFontColor() const { return m_marked[1]; }
    std::optional<QColor> markedBackgroundColor() const { return m_marked[0]; }
    // Where a person presses for a colour or for "Reset to default" of a section, in this
    // widget's coordinates (section 0 background, 1 font); empty when not shown.
    QRectF colorRect(int section, const QColor &color) const;
    QRectF resetRect(int section) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Swatch {
        QRectF rect;
        QColor color;
        bool darkMark;
    };
    QList<int> sections() const;
    QPointF sectionOrigin(int section) const;
    QList<Swatch> swatches(int section) const;

    MailColorPickerType m_type;
    std::optional<QColor> m_marked[2];
    Handler m_handlers[2];
};

} // namespace quorin::mail_ui
