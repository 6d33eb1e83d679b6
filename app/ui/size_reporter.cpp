/*
 * Wraps a child widget to report its height when its size changes, and stacks dialog content in a
 * column that tells a callback when it is built, shown and destroyed. SizeReporter has no layout:
 * it answers size questions from the child, gives it the full width and the height it asks for,
 * and watches its events to know when to report.
 */
#include "app/ui/size_reporter.h"

#include <QEvent>
#include <QVBoxLayout>

namespace quorin::ui {

SizeReporter::SizeReporter(QWidget *child, std::function<void(double)> onHeightChanged, QWidget *parent)
    : QWidget(parent), m_child(child), m_onHeightChanged(std::move(onHeightChanged))
{
    if (child) {
        child->setParent(this);
        child->installEventFilter(this);
    }
    // A parent layout asks for heightForWidth() only when the policy carries this flag, which
    // content that wraps depends on.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize SizeReporter::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize(0, 0);
}

int SizeReporter::contentHeight(int width) const
{
    if (!m_child)
        return 0;
    if (m_child->hasHeightForWidth())
        return m_child->heightForWidth(width);
    return m_child->sizeHint().height();
}

int SizeReporter::heightForWidth(int width) const
{
    return contentHeight(width);
}

void SizeReporter::resizeEvent(QResizeEvent *)
{
    if (m_child)
        m_child->setGeometry(0, 0, width(), contentHeight(width()));
}

bool SizeReporter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_child && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        // The child may want another height while this widget keeps its size, so it is resized
        // here. That can bring a nested Resize event and report; m_lastSize stops the same size
        // from being reported twice in a row.
        if (event->type() == QEvent::LayoutRequest && m_child)
            m_child->setGeometry(0, 0, width(), contentHeight(width()));
        report();
    }
    return false;
}

void SizeReporter::report()
{
    if (!m_child)
        return;
    const QSize size = m_child->size();
    // Width counts too: going from 300x40 to 320x40 reports the height 40 again.
    if (m_lastSize && *m_lastSize == size)
        return;
    m_lastSize = size;
    if (m_onHeightChanged)
        m_onHeightChanged(size.height());
}

DialogBodyColumn::DialogBodyColumn(QList<QWidget *> children, std::function<void(bool)> onBuilt, QWidget *parent)
    : QWidget(parent), m_onBuilt(std::move(onBuilt))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget *child : children) {
        // Children that take the full width (wrapping text, action rows) get it; the
        // others are centred across.
        const bool wide = child->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
        layout->addWidget(child, 0, wide ? Qt::Alignment() : Qt::AlignHCenter);
    }
    layout->addStretch(1);
    if (m_onBuilt)
        m_onBuilt(true);
}

DialogBodyColumn::~DialogBodyColumn()
{
    if (m_onBuilt)
        m_onBuilt(false);
}

void DialogBodyColumn::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The constructor has already said true, so the callback must accept repeats, one for each
    // show.
    if (m_onBuilt)
        m_onBuilt(true);
}

} // namespace quorin::ui
