#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorin::ui {

// Lays out its child and reports the child's height whenever the child's size changes.
class SizeReporter : public QWidget {
    Q_OBJECT
public:
    SizeReporter(QWidget *child, std::function<void(double)> onHeightChanged, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The child's natural height at `width`.
    int contentHeight(int width) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report();

    QPointer<QWidget> m_child;
    std::function<void(double)> m_onHeightChanged;
    std::optional<QSize> m_lastSize;
};

// Stacks the children of an app dialog from the top, centred across, and tells the
// dialog when its body is built (true) and gone (false).
class DialogBodyColumn : public QWidget {
    Q_OBJECT
public:
    DialogBodyColumn(QList<QWidget *> children, std::function<void(bool)> onBuilt, QWidget *parent = nullptr);
    ~DialogBodyColumn() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::function<void(bool)> m_onBuilt;
};

} // namespace quorin::ui
