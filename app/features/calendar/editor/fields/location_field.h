#pragma once

#include "app/ui/app_theme.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;

namespace quorin::ui {
class QuorinButton;
}

namespace quorin::calendar_editor {

// One suggestion: what choosing it yields and, optionally, the row that shows it.
struct SelectOption {
    QString value;
    std::function<QWidget *()> child;
};

// A one-line text field with a list of suggestions in the root's overlay under it. Every
// text change runs `search` at once and shows its answer 300 ms after it arrives (the
// last answer wins); arrows move the highlight, Enter chooses it, Escape hides the list.
class LocationAutocomplete : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        bool enabled = true;
        std::optional<SelectOption> initialOption;
        QList<SelectOption> initialOptions;
        std::function<QCoro::Task<std::optional<QList<SelectOption>>>(QString)> search;
        std::function<void(const SelectOption &)> onSelected;
        QPointF overlayOffset{0, 40};
        std::function<ui::TextStyle()> textStyle;
        QString hint;
        bool goAction = false;
    };

    explicit LocationAutocomplete(Inputs inputs, QWidget *parent = nullptr);
    ~LocationAutocomplete() override;

    QLineEdit *lineEdit() const { return m_text; }
    // What the list holds (none: hidden); the highlighted value (empty: none).
    const std::optional<QList<SelectOption>> &options() const { return m_options; }
    const QString &highlight() const { return m_highlight; }
    // The list in the overlay while it is shown (none otherwise).
    QWidget *listBox() const;
    QList<ui::QuorinButton *> rows() const { return m_rows; }
    // The list's height for `count` options: 48, n x 36 + 12, at most 192.
    static double listHeight(qsizetype count);

    void choose(const SelectOption &option);
    void setEnabledField(bool enabled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setOptions(std::optional<QList<SelectOption>> options);
    void setHighlight(const QString &value);
    void focusChanged(bool focused);
    void textEdited(const QString &text);
    void moveHighlight(int step);
    void rebuildList();
    void placeList();
    void insertOverlay();
    void removeOverlay();

    Inputs m_inputs;
    QLineEdit *m_text;
    std::optional<QList<SelectOption>> m_options;
    QString m_highlight;
    bool m_hasFocus = false;
    QTimer m_publish;
    QList<SelectOption> m_pending;
    QPointer<QWidget> m_overlay;
    bool m_inserted = false;
    QList<ui::QuorinButton *> m_rows;
};

// The event's location input: a LocationAutocomplete with the hint "Location" whose
// suggestions are place names. Every typed change and every chosen place reaches
// `onChanged`.
class LocationField : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<QString> initialText;
        std::function<void(const QString &)> onChanged;
        bool large = false;
        std::optional<QPointF> overlayOffset;
        std::function<ui::TextStyle()> textStyle;
        bool enabled = true;
    };

    explicit LocationField(Inputs inputs, QWidget *parent = nullptr);

    LocationAutocomplete *autocomplete() const { return m_autocomplete; }
    QLineEdit *lineEdit() const;
    // The suggestions of `text`: reports the text, then none for an empty text (no
    // request) or the names the place search finds.
    QCoro::Task<std::optional<QList<SelectOption>>> searchPlaces(QString text);

private:
    Inputs m_inputs;
    LocationAutocomplete *m_autocomplete;
};

} // namespace quorin::calendar_editor
