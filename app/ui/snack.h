#pragma once

#include "app/ui/app_theme.h"
#include "app/ui/text_span.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace quorin::ui {

class QuorinButton;
struct Snack;

struct SnackAction {
    QString label;
    std::function<void(const Snack &)> onTap;
    ThemeColor backgroundColor;
    ThemeColor textColor;
};

// A short self-closing notice in the window's lower right corner.
struct Snack {
    TextSpan message;
    QList<SnackAction> actions;
    // How long it rests before it goes; unset, kRestMs.
    std::optional<int> restMs = std::nullopt;
    // Logical pixels the snack rests higher than usual, above a control of the corner (a
    // composer's Send) that it must leave free.
    double raisedBy = 0;
};

// "Downloaded <name>" with "Show in folder" and "Open".
Snack downloadSnack(const QString &savedPath, const std::optional<QString> &folder = std::nullopt);
// The folder that "Show in folder" opens for a download snack.
QString downloadFolderOf(const QString &savedPath, const std::optional<QString> &folder);

// The visible snack: a rounded box with the message and the action buttons.
class SnackEntry : public QWidget {
    Q_OBJECT
public:
    SnackEntry(Snack snack, std::function<void()> onClose, QWidget *parent = nullptr);
    const Snack &snack() const { return m_snack; }
    QList<QuorinButton *> actionButtons() const { return m_actions; }
    QuorinButton *frameButton() const { return m_frame; }
    // Whether the actions stand in a second row.
    bool actionsInSecondRow() const { return m_snack.actions.size() >= 2; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    Snack m_snack;
    std::function<void()> m_onClose;
    QuorinButton *m_frame;
    QList<QuorinButton *> m_actions;
};

// The overlay slot of one snack: bottom-right alignment, the downward swipe that
// dismisses, and the animated offset and opacity.
class SnackCard : public QWidget {
    Q_OBJECT
public:
    SnackCard(SnackEntry *entry, int index, QWidget *parent = nullptr);
    SnackEntry *entry() const { return m_entry; }
    int index() const { return m_index; }
    double bottomOffset() const { return m_bottom; }
    double opacity() const { return m_opacity; }
    // Moves to `bottom` and fades to `opacity` over 500 ms.
    void animateTo(double bottom, double opacity);
    void place();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void swipe(QEvent *event);

    SnackEntry *m_entry;
    int m_index;
    double m_bottom = -74;
    double m_opacity = 0;
    double m_fromBottom = -74;
    double m_fromOpacity = 0;
    double m_toBottom = -74;
    double m_toOpacity = 0;
    QVariantAnimation *m_animation;
    std::optional<QPointF> m_swipeStart;
    double m_swipe = 0;
};

// The process-wide queue of snacks.
class SnackOverlay {
public:
    static constexpr int kRestMs = 3500;
    static constexpr int kWidth = 280;

    // Shows `snack`; nothing when the root is gone. Throws StateError before the root
    // is built.
    static void showSnack(const Snack &snack);
    static int showSnackInOverlay(QWidget *root, const std::function<SnackEntry *(int index)> &entryBuilder);
    static void removeSnackAt(int index);

    static QList<int> liveIndices();
    static SnackCard *cardAt(int index);
};

inline void showSnack(const Snack &snack)
{
    SnackOverlay::showSnack(snack);
}

} // namespace quorin::ui
