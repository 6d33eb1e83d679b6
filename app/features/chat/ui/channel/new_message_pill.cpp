#include "app/features/chat/ui/channel/new_message_pill.h"

#include "app/ui/accessibility.h"
#include "app/ui/app_theme.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QMouseEvent>
#include <QPainter>

namespace quorin::chat_ui {

NewMessagePill::NewMessagePill(std::function<void()> onPress, QWidget *parent)
    : QWidget(parent), m_onPress(std::move(onPress))
{
    setObjectName(QStringLiteral("newMessagePill"));
    setCursor(Qt::PointingHandCursor);
    ui::setAccessibleControl(this, {.name = [this] { return text(); }, .press = [this] {
                                        if (m_onPress)
                                            m_onPress();
                                    },
                                    .checked = {}});
    ui::onStyleChanged(this, [this] {
        resize(sizeHint());
        update();
    });
    hide();
}

void NewMessagePill::setCount(int count)
{
    m_count = count;
    setVisible(count > 0);
    resize(sizeHint());
    update();
}

QString NewMessagePill::text() const
{
    return m_count < 2 ? QStringLiteral("New Message") : QString::number(m_count) + QStringLiteral(" Messages");
}

QSize NewMessagePill::sizeHint() const
{
    const QFontMetrics metrics(ui::bodyLargeTextStyle().font());
    return QSize(metrics.horizontalAdvance(text()) + static_cast<int>(ui::px(10 + 4 + 12 + 8)),
                 static_cast<int>(ui::px(24)));
}

void NewMessagePill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::tertiaryColor());
    painter.drawRoundedRect(rect(), ui::px(12), ui::px(12));
    painter.setPen(ui::themeOnPrimaryColor());
    painter.setFont(ui::bodyLargeTextStyle().font());
    const QRect label = rect().adjusted(static_cast<int>(ui::px(10)), 0, -static_cast<int>(ui::px(24)), 0);
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, text());
    // The arrow towards the newest end.
    const QPointF tip(width() - ui::px(14), height() / 2.0 + ui::px(3));
    painter.setPen(QPen(ui::themeOnPrimaryColor(), ui::px(1.5)));
    painter.drawLine(tip, tip + QPointF(-ui::px(4), -ui::px(4)));
    painter.drawLine(tip, tip + QPointF(ui::px(4), -ui::px(4)));
}

void NewMessagePill::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_onPress) {
        event->accept();
        m_onPress();
    }
}

} // namespace quorin::chat_ui
