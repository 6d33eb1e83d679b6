/*
 * Draws one line of small text while nobody is signed in and shortens it where the width runs out.
 * The constructor sets the first visibility and a subscription to signedInNotifier() changes it
 * afterwards. Measuring and painting share noteFont(), so the size hint fits the drawn text.
 */
#include "app/ui/signed_out_note.h"

#include "app/core/flags/app_flags.h"
#include "app/core/state/value_notifier.h"
#include "app/ui/app_theme.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QtMath>

namespace quorin::ui {

QString SignedOutNote::text()
{
    return QStringLiteral("Signed out: changes are kept until you quit");
}

SignedOutNote::SignedOutNote(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("signedOutNote"));
    setToolTip(QStringLiteral("While you are signed out nothing is saved: what you change stays while Quorin runs "
                              "and is gone once you quit it. Sign in to keep your work."));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    onStyleChanged(this, [this] {
        updateGeometry();
        update();
    });
    // Hiding is enough here: a child that was never hidden appears together with its parent.
    if (signedInNotifier().value())
        hide();
    QPointer<SignedOutNote> self(this);
    m_signedIn = std::make_shared<ValueNotifier<bool>::Subscription>(signedInNotifier().listen([self] {
        // Without a parent the note would be a window of its own, and showing it would open that
        // window.
        if (self && self->parentWidget())
            self->setVisible(!signedInNotifier().value());
    }));
}

QFont SignedOutNote::noteFont() const
{
    return labelSmallTextStyle().font();
}

QSize SignedOutNote::sizeHint() const
{
    const QFontMetricsF metrics(noteFont());
    // The 12 added across are the 6 that paintEvent() leaves free on each side.
    return QSize(qCeil(metrics.horizontalAdvance(text()) + px(12)), qCeil(metrics.height() + px(6)));
}

QSize SignedOutNote::minimumSizeHint() const
{
    // A minimum width of zero lets a narrow layout squeeze the note, which then elides its text.
    return QSize(0, sizeHint().height());
}

void SignedOutNote::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(noteFont());
    painter.setPen(secondaryTextColor());
    const QRectF area = QRectF(rect()).adjusted(px(6), 0, -px(6), 0);
    const QString shown = QFontMetricsF(noteFont()).elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

} // namespace quorin::ui
