#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorin::ui {

class RootHost;
class TextLabel;

enum class ShowcaseTooltipPosition { top, bottom };

// What a step of the guided tour says about its target.
struct ShowcaseStep {
    QString title;
    QString description;
    ShowcaseTooltipPosition tooltipPosition = ShowcaseTooltipPosition::bottom;
    double radius = 12;
    // How long the step's own completion takes once the step is done: the tour goes on
    // (and tells its owner) after that.
    int completionDelayMs = 0;
    // The part of the target that is highlighted, in the target's own coordinates, for a
    // target that paints several things (a calendar tile); the whole target when unset.
    // An empty rectangle means the part is not on screen now.
    std::function<QRect()> area = nullptr;
};

// The controls that take part in the tour, by target key. A control stays registered for
// as long as it lives; registering a key again replaces the earlier control.
class ShowcaseTargets {
public:
    static ShowcaseTargets &instance();

    void add(QWidget *target, const QString &key, const ShowcaseStep &step);
    void remove(const QString &key);
    QWidget *target(const QString &key) const;
    std::optional<ShowcaseStep> step(const QString &key) const;

private:
    struct Entry {
        QPointer<QWidget> target;
        ShowcaseStep step;
    };
    QHash<QString, Entry> m_entries;
};

// Marks `target` as a step of the tour under `key`. Callers that show no tour (a real
// signed-in user) simply do not call it; the control is then shown unchanged.
void attachTutorialShowcase(QWidget *target, const QString &key, const ShowcaseStep &step);

// The floating layer of one step: a dimming barrier with a rounded hole over the target and
// a card with the step's title and description beside it. A click anywhere advances.
class ShowcaseOverlay : public QWidget {
    Q_OBJECT
public:
    ShowcaseOverlay(RootHost *root, QWidget *target, ShowcaseStep step);

    // Lays the hole and the card out again from the target's present place in the root.
    void place();
    QRectF holeRect() const { return m_hole; }
    // The highlighted part of the target, in the root's coordinates.
    QRectF targetRect() const;
    QWidget *card() const { return m_card; }
    QWidget *target() const { return m_target; }
    const ShowcaseStep &step() const { return m_step; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPointer<RootHost> m_root;
    QPointer<QWidget> m_target;
    ShowcaseStep m_step;
    QRectF m_hole;
    QWidget *m_card;
    TextLabel *m_title;
    TextLabel *m_description;
};

// Runs the guided tour over the root's overlay layer: one step per target key, in order.
// The owner's completion callback brings the next step's control on screen (it shows a
// tab, opens a popup), which may take a few turns of the event loop: the tour waits for
// the control up to `kTargetWaitMs`, and only then passes the step over as completed. A
// control that is there but has not laid out the part it highlights yet (a tile of a page
// still being laid out) is waited for up to `kAreaWaitMs`. Waits are counted in turns of
// the event loop as well as in time: a machine too busy to turn the loop every
// `kWaitCheckMs` is given as many turns as a quiet one would have had.
class ShowcaseTour : public QObject {
    Q_OBJECT
public:
    static constexpr int kTargetWaitMs = 1500;
    static constexpr int kAreaWaitMs = 10000;
    static constexpr int kWaitCheckMs = 16;

    explicit ShowcaseTour(RootHost *root, QObject *parent = nullptr);
    ~ShowcaseTour() override;

    void start(const QStringList &targetKeys);
    // Completes the shown step and shows the next one, or finishes.
    void next();
    // Ends the tour at once, as if its last step had completed.
    void finish();

    // From the start to the end, also while it waits for a step's control.
    bool isRunning() const { return m_started; }
    int currentIndex() const { return m_index; }
    QString currentKey() const;
    ShowcaseOverlay *overlay() const { return m_overlay; }

    std::function<void(int index, const QString &key)> onStepStart;
    std::function<void(int index, const QString &key)> onStepComplete;
    std::function<void()> onFinish;
    // Fills in what a step says when its control registered none (the texts of every
    // step live with the tour's owner).
    std::function<void(const QString &key, ShowcaseStep &step)> describeStep;

private:
    void show(int index);
    void present(int index);
    void waitFor(int index);
    void checkWaiting();
    bool isOnScreen(const QString &key) const;
    // The step's control is on screen, but the part it highlights is not laid out yet.
    bool isLayingOut(const QString &key) const;
    void closeOverlay();

    QPointer<RootHost> m_root;
    QStringList m_keys;
    int m_index = -1;
    // The step whose start was announced, so that waiting again does not announce it twice.
    int m_announced = -1;
    int m_waitIndex = -1;
    bool m_started = false;
    QTimer *m_waitTimer = nullptr;
    QElapsedTimer m_waitClock;
    int m_waitChecks = 0;
    QPointer<ShowcaseOverlay> m_overlay;
};

} // namespace quorin::ui
