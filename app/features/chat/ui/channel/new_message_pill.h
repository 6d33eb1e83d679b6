#pragma once

#include <QWidget>

#include <functional>

namespace quorin::chat_ui {

// "New Message" (or "3 Messages") over the bottom of a history that is scrolled away from
// its newest end when messages arrive; a press goes to the newest end.
class NewMessagePill : public QWidget {
    Q_OBJECT
public:
    explicit NewMessagePill(std::function<void()> onPress, QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return m_count; }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onPress;
    int m_count = 0;
};

} // namespace quorin::chat_ui
