#pragma once

#include "app/ui/global_key.h"

#include <QWidget>

#include <functional>

namespace quorin::ui {

// A toolbar button that knows its own box: the builder receives a key held for the whole
// life of this control, so the dropdown the button opens is placed against the button
// (the key's widget) even after the button was built again.
class ToolbarDropdownButton : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(GlobalKey &key)>;
    explicit ToolbarDropdownButton(Builder builder, QWidget *parent = nullptr);

    // Builds the button again with the same key.
    void rebuild();
    GlobalKey &key() { return m_key; }
    QWidget *button() const { return m_button; }

private:
    Builder m_builder;
    GlobalKey m_key;
    QWidget *m_button = nullptr;
};

} // namespace quorin::ui
