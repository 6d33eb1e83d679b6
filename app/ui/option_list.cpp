/*
 * Builds a column of choice rows from a list of values and from the optional callbacks the owner
 * puts in the public fields. The constructor stores only the values and the selection callback;
 * build() reads the fields, so it has to run after they are set and again after a change.
 * sizeHint() and resizeEvent() both add up the rows' own size hints, which keeps the height asked
 * for in step with the layout. A tap on an enabled row goes to select().
 */
#include "app/ui/option_list.h"

#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>

namespace quorin::ui {

OptionList::OptionList(QList<QVariant> items, std::function<void(const QVariant &)> onSelected, QWidget *parent)
    : QWidget(parent), m_items(std::move(items)), m_onSelected(std::move(onSelected))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

double OptionList::heightOf(const QVariant &value) const
{
    // The fixed rowHeight wins over rowHeightOf. The default of 40 also applies when rowHeightOf
    // is set but returns nothing for this value.
    if (rowHeight)
        return *rowHeight;
    if (rowHeightOf) {
        if (auto h = rowHeightOf(value))
            return *h;
    }
    return 40;
}

void OptionList::build()
{
    // The old rows are deleted at once, so pointers taken from rows() before a rebuild must not be
    // used after it.
    qDeleteAll(m_rows);
    m_rows.clear();
    for (const QVariant &value : m_items) {
        const bool enabled = !isEnabled || isEnabled(value);
        QuorinButtonStyle style;
        style.height = heightOf(value);
        style.cursor = enabled ? Qt::PointingHandCursor : Qt::ArrowCursor;
        auto *row = new QuorinButton(style, enabled ? QuorinButtonAnimationType::scaleAndOpacity
                                                    : QuorinButtonAnimationType::none, this);
        // rowBuilder may return null for a single value, which then gets the default row of label
        // and optional trailing text.
        QWidget *content = rowBuilder ? rowBuilder(value) : nullptr;
        if (!content) {
            content = new QWidget;
            auto *layout = new QHBoxLayout(content);
            styleMargins(content, layout, QMarginsF(12, 0, 12, 0));
            layout->setSpacing(0);
            std::optional<QColor> labelColor = labelColorOf ? labelColorOf(value) : std::nullopt;
            auto *label = new TextLabel(labelOf ? labelOf(value) : QString(), [] { return bodyLargeTextStyle(); },
                                        labelColor ? ThemeColor(*labelColor) : ThemeColor(&themeOutlineVariantColor));
            label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            layout->addWidget(label, 1);
            if (trailingTextOf) {
                if (auto trailing = trailingTextOf(value)) {
                    auto *keys = new TextLabel(*trailing, [] { return labelMediumTextStyle(); }, ThemeColor(&keyTextColor));
                    keys->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    layout->addWidget(keys, 0);
                }
            }
            content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        }
        row->setChild(content);
        // The lambda keeps its own copy of the value. A disabled row gets no handler here, so it
        // never reaches select().
        if (enabled)
            row->onTap = [this, value] { select(value); };
        row->setSelected(current && *current == value);
        if (options)
            row->setOptions(options(value));
        row->show();
        m_rows << row;
    }
    updateGeometry();
    // New rows need positions even when the list's size stays the same and Qt sends no resize
    // event. The handler ignores its argument, so null is fine.
    resizeEvent(nullptr);
}

QSize OptionList::sizeHint() const
{
    // With the default padding and two rows whose hints are 40 high, this gives 6 + 6 + 40 + 40 =
    // 92 where px() leaves sizes unchanged.
    double height = px(padding.top() + padding.bottom());
    int width = 0;
    for (QuorinButton *row : m_rows) {
        height += row->sizeHint().height();
        width = std::max(width, row->sizeHint().width());
    }
    return QSize(width + ipx(padding.left() + padding.right()), qCeil(height));
}

void OptionList::resizeEvent(QResizeEvent *)
{
    int y = ipx(padding.top());
    const int x = ipx(padding.left());
    const int w = width() - x - ipx(padding.right());
    for (QuorinButton *row : m_rows) {
        const int h = row->sizeHint().height();
        row->setGeometry(x, y, w, h);
        y += h;
    }
}

void OptionList::select(const QVariant &value)
{
    // The first route is never closed from here. A list that belongs to no route pops the host
    // instead. Closing comes before the callback, so a route opened by the callback cannot be the
    // one that pop() hits.
    RootHost *root = UiGlobals::rootHost();
    if (root) {
        Route *route = root->routeOf(this);
        if (route && !isFirstRoute(route))
            route->close();
        else if (!route)
            root->pop();
    }
    if (m_onSelected)
        m_onSelected(value);
}

} // namespace quorin::ui
