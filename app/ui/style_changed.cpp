#include "app/ui/style_changed.h"

#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPalette>
#include <QScrollBar>
#include <QSpacerItem>
#include <QWidget>

namespace quorin::ui {

void onStyleChanged(QWidget *widget, std::function<void()> apply)
{
    if (!widget || !apply)
        return;
    auto shared = std::make_shared<std::function<void()>>(std::move(apply));
    (*shared)();
    QObject::connect(&UiMetrics::instance(), &UiMetrics::changed, widget, [shared] { (*shared)(); });
    QObject::connect(&UiGlobals::instance(), &UiGlobals::themeChanged, widget, [shared] { (*shared)(); });
}

void styleMargins(QWidget *owner, QLayout *layout, QMarginsF logical)
{
    QPointer<QLayout> guard(layout);
    onStyleChanged(owner, [guard, logical] {
        if (guard)
            guard->setContentsMargins(ipx(logical.left()), ipx(logical.top()), ipx(logical.right()),
                                      ipx(logical.bottom()));
    });
}

void styleSpacing(QWidget *owner, QBoxLayout *layout, double logical)
{
    QPointer<QBoxLayout> guard(layout);
    onStyleChanged(owner, [guard, logical] {
        if (guard)
            guard->setSpacing(ipx(logical));
    });
}

QSpacerItem *addStyledSpacing(QWidget *owner, QBoxLayout *layout, double logical)
{
    auto *spacer = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addSpacerItem(spacer);
    QPointer<QBoxLayout> guard(layout);
    const bool horizontal = layout->direction() == QBoxLayout::LeftToRight
                         || layout->direction() == QBoxLayout::RightToLeft;
    onStyleChanged(owner, [guard, spacer, logical, horizontal] {
        // The spacer lives as long as its layout.
        if (!guard || guard->indexOf(spacer) < 0)
            return;
        const int size = ipx(logical);
        if (horizontal)
            spacer->changeSize(size, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        else
            spacer->changeSize(0, size, QSizePolicy::Minimum, QSizePolicy::Fixed);
        guard->invalidate();
    });
    return spacer;
}

void styleFixedSize(QWidget *widget, double width, double height)
{
    onStyleChanged(widget, [widget, width, height] { widget->setFixedSize(ipx(width), ipx(height)); });
}

void styleFixedHeight(QWidget *widget, double height)
{
    onStyleChanged(widget, [widget, height] { widget->setFixedHeight(ipx(height)); });
}

QPalette themePalette(const QColor &text, const QColor &base)
{
    QPalette palette;
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        palette.setColor(role, text);
    }
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Window, base);
    palette.setColor(QPalette::Button, base);
    palette.setColor(QPalette::PlaceholderText, secondaryTextColor());
    palette.setColor(QPalette::Highlight, currentComponents().textSelection.selection);
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::Mid, themeScrimColor());
    palette.setColor(QPalette::Dark, themeScrimColor());
    palette.setColor(QPalette::Light, themeScrimColor());
    return palette;
}

namespace {

// The design system's scroll bar: a thin rounded thumb in the theme's text colour over no
// track, without arrow buttons; darker while hovered or dragged.
QString scrollBarSheet(Qt::Orientation orientation)
{
    QColor thumb = themeOnSurfaceColor();
    QColor active = thumb;
    thumb.setAlphaF(0.28);
    active.setAlphaF(0.5);
    const bool vertical = orientation == Qt::Vertical;
    const QString side = vertical ? QStringLiteral(":vertical") : QStringLiteral(":horizontal");
    // The arrow buttons get no length along the bar; a zero across the bar would take the
    // bar's own thickness with it.
    return QStringLiteral("QScrollBar%1 { background: transparent; %2: %3px; }"
                          "QScrollBar::handle%1 { background: %4; border-radius: %5px; %6: %7px; margin: %8px; }"
                          "QScrollBar::handle%1:hover, QScrollBar::handle%1:pressed { background: %9; }"
                          "QScrollBar::add-line%1, QScrollBar::sub-line%1 { border: none; background: none; %10: 0px; }"
                          "QScrollBar::add-page%1, QScrollBar::sub-page%1 { background: none; }")
        .arg(side, vertical ? QStringLiteral("width") : QStringLiteral("height"))
        .arg(ipx(10))
        .arg(thumb.name(QColor::HexArgb))
        .arg(ipx(3))
        .arg(vertical ? QStringLiteral("min-height") : QStringLiteral("min-width"))
        .arg(ipx(32))
        .arg(ipx(2))
        .arg(active.name(QColor::HexArgb))
        .arg(vertical ? QStringLiteral("height") : QStringLiteral("width"));
}

} // namespace

void styleQtWidget(QWidget *widget, QtWidgetLook look)
{
    onStyleChanged(widget, [widget, look] {
        widget->setFont(look.text().font());
        widget->setPalette(themePalette(look.textColor.resolve(), look.base.resolve()));
        // Qt's own scroll bar draws grey arrow bars of the platform style.
        if (auto *bar = qobject_cast<QScrollBar *>(widget))
            bar->setStyleSheet(scrollBarSheet(bar->orientation()));
        widget->updateGeometry();
    });
}

void styleTextField(QLineEdit *field, TextFieldLook look)
{
    field->setFrame(false);
    onStyleChanged(field, [field, look] {
        const ComponentSettings::TextField &row = currentComponents().textField;
        const QColor text = look.textColor.resolve();
        const QColor fill = row.filled ? row.fill : QColor(Qt::transparent);
        field->setFont(look.text().font());
        field->setPalette(themePalette(text, fill));
        // The sheet is rebuilt on every change of zoom or theme, never kept from the start.
        field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: %3px; "
                                            "padding: %4px %5px; selection-background-color: %6; }")
                                 .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb))
                                 .arg(ipx(row.radius))
                                 .arg(ipx(look.verticalPadding.value_or(row.padding)))
                                 .arg(ipx(look.horizontalPadding.value_or(row.padding)))
                                 .arg(currentComponents().textSelection.selection.name(QColor::HexArgb)));
        field->updateGeometry();
    });
}

} // namespace quorin::ui
