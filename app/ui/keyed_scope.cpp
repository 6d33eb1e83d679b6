#include "app/ui/keyed_scope.h"

#include <QEvent>
#include <QTimer>

namespace quorin::ui {

namespace {

// The registries outlive any single scope; the overlay stays registered after its scope
// ends (a later scope of that name replaces it).
QMap<QString, QPointer<QWidget>> &overlays() { static QMap<QString, QPointer<QWidget>> m; return m; }
QMap<QString, QPointF> &positions() { static QMap<QString, QPointF> m; return m; }
QMap<QString, QSizeF> &sizes() { static QMap<QString, QSizeF> m; return m; }
QMap<QString, QMap<QString, QPointer<QWidget>>> &entries()
{
    static QMap<QString, QMap<QString, QPointer<QWidget>>> m;
    return m;
}

class OverlayLayer : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Clicks fall through the empty parts of the layer to the content below, so the mask
    // follows every entry: added, removed, moved, resized, shown or hidden.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
                child->installEventFilter(this);
        }
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved)
            QTimer::singleShot(0, this, [this] { updateMask(); });
        return QWidget::event(event);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched->parent() == this) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
                updateMask();
                break;
            default: break;
            }
        }
        return false;
    }
    void resizeEvent(QResizeEvent *) override { updateMask(); }

private:
    void updateMask()
    {
        QRegion region;
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisibleTo(this))
                region += child->geometry();
        }
        // An empty mask would mean "no mask"; a region outside the layer takes nothing.
        setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
    }
};

} // namespace

KeyedScope::KeyedScope(const QString &name, QWidget *child, QWidget *parent)
    : QWidget(parent), m_name(name), m_child(child)
{
    if (child)
        child->setParent(this);
    m_overlay = new OverlayLayer(this);
    m_overlay->setAttribute(Qt::WA_NoSystemBackground);
    overlays()[name] = m_overlay;
    m_overlay->raise();
}

KeyedScope::~KeyedScope()
{
    positions().remove(m_name);
    sizes().remove(m_name);
    const auto placed = entries().take(m_name);
    for (const auto &entry : placed) {
        if (entry)
            delete entry.data();
    }
}

void KeyedScope::resizeEvent(QResizeEvent *)
{
    if (m_child)
        m_child->setGeometry(rect());
    m_overlay->setGeometry(rect());
}

void KeyedScope::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_recorded)
        QTimer::singleShot(0, this, [this] { recordGeometry(); });
}

void KeyedScope::recordGeometry()
{
    if (m_recorded || !isVisible())
        return;
    m_recorded = true;
    positions()[m_name] = QPointF(mapTo(window(), QPoint(0, 0)));
    sizes()[m_name] = QSizeF(size());
}

QWidget *KeyedScope::overlayOf(const QString &name)
{
    return overlays().value(name).data();
}

std::optional<QPointF> KeyedScope::positionOf(const QString &name)
{
    if (!positions().contains(name))
        return std::nullopt;
    return positions().value(name);
}

std::optional<QSizeF> KeyedScope::sizeOf(const QString &name)
{
    if (!sizes().contains(name))
        return std::nullopt;
    return sizes().value(name);
}

bool KeyedScope::placeEntry(const QString &name, const QString &id, QWidget *entry)
{
    QWidget *layer = overlayOf(name);
    if (!layer)
        return false;
    auto &map = entries()[name];
    if (QWidget *old = map.value(id).data(); old && old != entry)
        delete old;
    entry->setParent(layer);
    entry->show();
    entry->raise();
    map[id] = entry;
    return true;
}

QWidget *KeyedScope::entry(const QString &name, const QString &id)
{
    return entries().value(name).value(id).data();
}

} // namespace quorin::ui
