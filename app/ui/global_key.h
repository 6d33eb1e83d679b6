#pragma once

#include <QPointer>
#include <QWidget>

namespace quorin::ui {

// A key that at most one live widget holds at a time, so that code which knows the key
// can reach that widget (a window's state) wherever it was opened from.
class GlobalKey {
public:
    GlobalKey() = default;
    GlobalKey(const GlobalKey &) = delete;
    GlobalKey &operator=(const GlobalKey &) = delete;

    // Gives the key to `widget`. Throws StateError while another live widget holds it.
    void attach(QWidget *widget);
    // Takes the key back from `widget`; other widgets are left alone.
    void detach(QWidget *widget);
    // The widget holding the key, or none (also once that widget is destroyed).
    QWidget *currentWidget() const { return m_widget.data(); }

private:
    QPointer<QWidget> m_widget;
};

} // namespace quorin::ui
