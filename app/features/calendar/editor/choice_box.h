#pragma once

#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace quorin::ui {
class PanelHeader;
class PopupAnchor;
class TextLabel;
} // namespace quorin::ui

namespace quorin::calendar_editor {

// A value box of the editor dialogs: 32 high and rounded, its value and a drop-down
// arrow. A tap opens its popup below it, as wide as the box and 6 from it.
class ChoiceBox : public QWidget {
    Q_OBJECT
public:
    explicit ChoiceBox(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;

    // The popup: any content, with a fixed size (none: the box's width, the content's height).
    void setPopup(std::function<QWidget *()> content, std::optional<double> height = std::nullopt,
                  std::optional<double> width = std::nullopt);
    // The popup as an option list of `items`, `current` marked; choosing one closes the
    // popup, then reports it.
    void setOptions(QList<QVariant> items, QVariant current, std::function<QString(const QVariant &)> labelOf,
                    std::function<void(const QVariant &)> onSelected, std::optional<double> height = std::nullopt);

    // Opens the popup, as a tap does.
    void open();
    ui::PopupAnchor *anchor() const { return m_anchor; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ui::PopupAnchor *m_anchor;
    ui::TextLabel *m_label;
    std::optional<double> m_popupWidth;
};

} // namespace quorin::calendar_editor

namespace quorin::calendar_editor {

// The label cell of a dialog row: 60 wide and 24 high.
QWidget *editorRowLabel(const QString &text);
// A one-pixel line in the outline colour.
QWidget *editorDivider();
// The header of an editor dialog: `title`, a close button (Escape) on the left and a check
// that confirms on the right.
ui::PanelHeader *editorDialogHeader(const QString &title, std::function<void()> onClose,
                                    std::function<void()> onConfirm);
// The scrolling body of an editor dialog: `rows` is the column of its rows, 16 from the
// edges and 12 apart, styled as `owner` is; `area` shows `content` once the rows are in.
struct EditorDialogBody {
    QScrollArea *area = nullptr;
    QWidget *content = nullptr;
    QVBoxLayout *rows = nullptr;
};
EditorDialogBody editorDialogBody(QWidget *owner);
// Closes the dialog route that holds `content`, if it lies in one above the first route.
void closeDialogOf(QWidget *content);

} // namespace quorin::calendar_editor
