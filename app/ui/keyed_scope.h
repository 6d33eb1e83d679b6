#pragma once

#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <optional>

namespace quorin::ui {

// A named region with an overlay of its own above its content. Code that knows only the
// name can float entries over the region or find where it lies.
class KeyedScope : public QWidget {
    Q_OBJECT
public:
    KeyedScope(const QString &name, QWidget *child, QWidget *parent = nullptr);
    ~KeyedScope() override;

    QString name() const { return m_name; }
    QWidget *overlay() const { return m_overlay; }

    static QWidget *overlayOf(const QString &name);
    static std::optional<QPointF> positionOf(const QString &name);
    static std::optional<QSizeF> sizeOf(const QString &name);
    // Floats `entry` over the named region under `id` (an earlier entry with that id is
    // removed). False when no scope of that name exists.
    static bool placeEntry(const QString &name, const QString &id, QWidget *entry);
    static QWidget *entry(const QString &name, const QString &id);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void recordGeometry();

    QString m_name;
    QPointer<QWidget> m_child;
    QWidget *m_overlay = nullptr;
    bool m_recorded = false;
};

} // namespace quorin::ui
