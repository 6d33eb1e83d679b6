#pragma once

#include <QColor>
#include <QSplitter>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorin::ui {

// The resizable container of side-by-side panes: its dividers are plain bars of one colour
// (the platform style would draw grips and bevels on them).
class DividerSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit DividerSplitter(QWidget *parent = nullptr);
    void setDividerColor(const QColor &color);
    QColor dividerColor() const { return m_color; }

protected:
    QSplitterHandle *createHandle() override;

private:
    QColor m_color;
};

// The sidebar split of the mail and task tabs: a side pane of a bounded width, a divider
// the user drags, and the main pane taking the rest.
class ResizableSidePanel : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QWidget *sidePanel = nullptr;
        QWidget *main = nullptr;
        double sideWidth = 180;
        double minSideWidth = 120;
        double maxSideWidth = 240;
        // The side pane's width after every drag of the divider.
        std::function<void(double)> onSideResized{};
    };
    explicit ResizableSidePanel(Settings settings, QWidget *parent = nullptr);

    static constexpr double kDividerWidth = 2;

    QSplitter *splitter() const { return m_splitter; }
    double sideWidth() const;

private:
    Settings m_settings;
    DividerSplitter *m_splitter;
};

// The inbox list and calendar pane of the home and inbox tabs. The list starts at the
// stored width (280 when none), stays within 260 to 480, gives way when the calendar would
// fall below 290, and its width is stored after every change.
class InboxCalendarLayout : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QWidget *list = nullptr;
        QWidget *calendar = nullptr;
        // "inbox_list_width", read once when the layout starts.
        std::optional<double> storedListWidth{};
        std::function<void(double)> storeListWidth{};
    };
    explicit InboxCalendarLayout(Settings settings, QWidget *parent = nullptr);

    static constexpr double kDefaultListWidth = 280;
    static constexpr double kMinListWidth = 260;
    static constexpr double kMaxListWidth = 480;
    static constexpr double kMinCalendarWidth = 290;

    QSplitter *splitter() const { return m_splitter; }
    double listWidth() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void changed();

    Settings m_settings;
    DividerSplitter *m_splitter;
    bool m_correcting = false;
};

} // namespace quorin::ui
