#pragma once

#include "app/ui/button_tooltip.h"

#include <QMarginsF>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorin::ui {

class QuorinButton;

// A column of choice rows, one QuorinButton per value. Choosing a row closes the route
// that shows the list (the popup), then reports the value.
class OptionList : public QWidget {
    Q_OBJECT
public:
    OptionList(QList<QVariant> items, std::function<void(const QVariant &)> onSelected, QWidget *parent = nullptr);

    std::optional<QVariant> current;
    std::function<QString(const QVariant &)> labelOf;
    std::function<std::optional<QColor>(const QVariant &)> labelColorOf;
    std::function<std::optional<QString>(const QVariant &)> trailingTextOf;
    std::function<QWidget *(const QVariant &)> rowBuilder;
    std::function<bool(const QVariant &)> isEnabled;
    std::optional<double> rowHeight;
    std::function<std::optional<double>(const QVariant &)> rowHeightOf;
    QMarginsF padding{0, 6, 0, 6};
    std::function<std::optional<QuorinButtonTooltip>(const QVariant &)> options;

    // (Re)creates the rows from the settings above.
    void build();
    QList<QuorinButton *> rows() const { return m_rows; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void select(const QVariant &value);
    double heightOf(const QVariant &value) const;

    QList<QVariant> m_items;
    std::function<void(const QVariant &)> m_onSelected;
    QList<QuorinButton *> m_rows;
};

} // namespace quorin::ui
