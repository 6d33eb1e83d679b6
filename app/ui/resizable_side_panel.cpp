#include "app/ui/resizable_side_panel.h"

#include "app/ui/app_theme.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QSplitter>
#include <QTimer>

namespace quorin::ui {
namespace {

class DividerHandle : public QSplitterHandle {
public:
    DividerHandle(Qt::Orientation orientation, DividerSplitter *splitter)
        : QSplitterHandle(orientation, splitter), m_splitter(splitter)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_splitter->dividerColor());
    }

private:
    DividerSplitter *m_splitter;
};

DividerSplitter *makeSplitter(QWidget *owner, double dividerWidth, QColor (*dividerColor)())
{
    auto *splitter = new DividerSplitter(owner);
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(splitter);
    onStyleChanged(splitter, [splitter, dividerWidth, dividerColor] {
        splitter->setHandleWidth(std::max(1, ipx(dividerWidth)));
        splitter->setDividerColor(dividerColor());
    });
    return splitter;
}

} // namespace

DividerSplitter::DividerSplitter(QWidget *parent) : QSplitter(Qt::Horizontal, parent)
{
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

void DividerSplitter::setDividerColor(const QColor &color)
{
    m_color = color;
    for (int i = 0; i < count(); ++i)
        handle(i)->update();
}

QSplitterHandle *DividerSplitter::createHandle()
{
    return new DividerHandle(orientation(), this);
}

ResizableSidePanel::ResizableSidePanel(Settings settings, QWidget *parent)
    : QWidget(parent), m_settings(std::move(settings))
{
    m_splitter = makeSplitter(this, kDividerWidth, &themeOutlineColor);
    m_splitter->addWidget(m_settings.sidePanel);
    // The main pane fills its column under a spacer of no height.
    auto *mainColumn = new QWidget(m_splitter);
    auto *column = new QVBoxLayout(mainColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
    column->addWidget(m_settings.main, 1);
    m_splitter->addWidget(mainColumn);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    onStyleChanged(this, [this] {
        m_settings.sidePanel->setMinimumWidth(ipx(m_settings.minSideWidth));
        m_settings.sidePanel->setMaximumWidth(ipx(m_settings.maxSideWidth));
    });
    const int side = ipx(std::clamp(m_settings.sideWidth, m_settings.minSideWidth, m_settings.maxSideWidth));
    m_splitter->setSizes({side, 1 << 20});
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        if (m_settings.onSideResized)
            m_settings.onSideResized(sideWidth());
    });
}

double ResizableSidePanel::sideWidth() const
{
    return m_splitter->sizes().value(0) / UiMetrics::instance().zoom();
}

InboxCalendarLayout::InboxCalendarLayout(Settings settings, QWidget *parent)
    : QWidget(parent), m_settings(std::move(settings))
{
    m_splitter = makeSplitter(this, 1, &themeSurfaceColor);
    m_splitter->addWidget(m_settings.list);
    m_splitter->addWidget(m_settings.calendar);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    onStyleChanged(this, [this] {
        m_settings.list->setMinimumWidth(ipx(kMinListWidth));
        m_settings.list->setMaximumWidth(ipx(kMaxListWidth));
        m_settings.calendar->setMinimumWidth(ipx(kMinCalendarWidth));
    });
    const double start = std::clamp(m_settings.storedListWidth.value_or(kDefaultListWidth), kMinListWidth, kMaxListWidth);
    m_splitter->setSizes({ipx(start), 1 << 20});
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { changed(); });
}

double InboxCalendarLayout::listWidth() const
{
    return m_splitter->sizes().value(0) / UiMetrics::instance().zoom();
}

void InboxCalendarLayout::showEvent(QShowEvent *)
{
    // The first layout at the window's real width is a change too.
    QTimer::singleShot(0, this, [this] { changed(); });
}

void InboxCalendarLayout::changed()
{
    // A correction is laid out before the next report is looked at.
    if (m_correcting)
        return;
    const QList<int> sizes = m_splitter->sizes();
    if (sizes.size() != 2)
        return;
    const double zoom = UiMetrics::instance().zoom();
    m_correcting = true;
    if (sizes[1] / zoom < kMinCalendarWidth) {
        const int total = sizes[0] + sizes[1];
        m_splitter->setSizes({total - ipx(kMinCalendarWidth), ipx(kMinCalendarWidth)});
    } else if (sizes[0] / zoom < kMinListWidth) {
        const int total = sizes[0] + sizes[1];
        m_splitter->setSizes({ipx(kMinListWidth), total - ipx(kMinListWidth)});
    }
    m_correcting = false;
    if (m_settings.storeListWidth)
        m_settings.storeListWidth(listWidth());
}

} // namespace quorin::ui
