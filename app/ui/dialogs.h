#pragma once

#include "app/ui/app_theme.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_enums.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSizeF>
#include <QStackedWidget>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

class QScrollArea;

namespace quorin::ui {

class LoadingSpinner;
class QuorinButton;
class TabKeyEventScope;
class TextLabel;

struct AppDialogOptions {
    std::optional<QSizeF> size;
    bool fitContent = false;
    bool frameless = false;
    bool withoutKeyScope = false;
    std::optional<ThemeColor> backgroundColor;
    double padding = 0;
    std::optional<QColor> barrierColor;
    // The barrier fades in over this long (none: shown at once).
    int barrierFadeMs = 0;
    bool barrierDismissible = true;
};

// The toolkit-default colour over the window behind a modal dialog.
QColor defaultBarrierColor();

struct DialogGeometry {
    QMarginsF margins; // around the dialog in the window
    QRectF box;        // the dialog's frame, in window coordinates
    double radius = 0;
};
// Where a dialog of `options` lies in a window of `window` size. `contentHeight` gives
// the content's height at a width (used with fitContent).
DialogGeometry appDialogGeometry(QSizeF window, const AppDialogOptions &options,
                                 const std::function<double(double)> &contentHeight);

// The dialog's own page stack: the dialog can push further pages inside its frame.
class DialogNavigator : public QStackedWidget {
    Q_OBJECT
public:
    using QStackedWidget::QStackedWidget;
    void push(QWidget *page);
    // Pops the top page; false when only the first page is left.
    bool pop();
};

// Makes `band` stand in for a title bar: a left press followed by a move of at least the
// start-drag distance moves the window (once per press); a press released without a drag
// is a tap, reported to `onTap` when given. The press alone moves nothing.
void followWindowDrag(QWidget *band, std::function<void()> onTap = {});

// A modal route: the barrier, the framed content centred in the window, and the 40 px
// band over the window's top edge (a tap closes the dialog, a drag moves the window).
class ModalDialogRoute : public Route {
    Q_OBJECT
public:
    ModalDialogRoute(QWidget *content, AppDialogOptions options);

    QWidget *frame() const { return m_frame; }
    QWidget *dragBand() const { return m_band; }
    DialogNavigator *navigator() const { return m_navigator; }
    TabKeyEventScope *keyScope() const { return m_scope; }
    DialogGeometry geometryNow() const;
    // 0 while the barrier starts to fade in, 1 once it is fully shown.
    double barrierProgress() const { return m_barrierProgress; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void relayout();
    void stepBarrierFade();

    AppDialogOptions m_options;
    QWidget *m_frame;
    DialogNavigator *m_navigator;
    QPointer<QWidget> m_content;
    QWidget *m_band;
    TabKeyEventScope *m_scope = nullptr;
    bool m_barrierPressed = false;
    double m_barrierProgress = 1.0;
    qint64 m_fadeStart = -1;
    QElapsedTimer m_fadeTimer;
    bool m_focusScheduled = false;
};

// Shows `builder`'s content as a modal dialog over the root. Await routeResult() of the
// returned route for the value it is closed with. Throws StateError before the root is
// built.
ModalDialogRoute *showAppDialog(const std::function<QWidget *()> &builder, AppDialogOptions options = {});

// Title, message, a busy OK button and Cancel. OK runs onConfirm; on success the
// dialog closes with true; on failure it shows the failure and lets the user retry.
class ConfirmDialog : public QWidget {
    Q_OBJECT
public:
    ConfirmDialog(QString title, QString message, std::function<QCoro::Task<void>()> onConfirm,
                  QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    QuorinButton *okButton() const { return m_ok; }
    QuorinButton *cancelButton() const { return m_cancel; }
    QString failureText() const;
    int confirmRuns() const { return m_runs; }

    void confirm();
    void cancel();
    // Called when onConfirm has finished.
    void finish(std::exception_ptr error);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The scroll area that holds the title, message and failure text.
    QScrollArea *body() const { return m_body; }

private:
    void setBusy(bool busy);

    std::function<QCoro::Task<void>()> m_onConfirm;
    bool m_busy = false;
    int m_runs = 0;
    QuorinButton *m_ok;
    QuorinButton *m_cancel;
    TextLabel *m_okLabel;
    LoadingSpinner *m_spinner;
    int fixedPartHeight() const;
    QScrollArea *m_body = nullptr;
    TextLabel *m_failure;
};

// Shows a ConfirmDialog (320 wide, fitted to its content).
ModalDialogRoute *showConfirmDialog(const QString &title, const QString &message,
                                    std::function<QCoro::Task<void>()> onConfirm);

// A transparent, tap-to-dismiss popup route.
struct DismissBarrier {
    QColor barrierColor = QColor(0, 0, 0, 0);
    bool dismissible = true;
    QString barrierLabel = QStringLiteral("Dismiss");
    int transitionMs = 150;
};

class DismissBarrierRoute : public Route {
    Q_OBJECT
public:
    DismissBarrierRoute(QWidget *content, DismissBarrier barrier);
    const DismissBarrier &barrier() const { return m_barrier; }
    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    DismissBarrier m_barrier;
    QPointer<QWidget> m_content;
    bool m_pressedOutside = false;
};

// `content` fills the route; the popup content places its own box and leaves the rest
// of the route as the barrier (mouse presses on the route itself).
DismissBarrierRoute *pushDismissBarrierRoute(DismissBarrier barrier, const std::function<QWidget *()> &builder);

// A builder of simple text dialogs with Cancel and a red Delete.
struct AppDialog {
    QList<QWidget *> content;
    std::optional<double> width;
    int durationMs = 250;
    Gravity gravity = Gravity::center;
    QColor barrierColor = QColor(0, 0, 0, 77);
    bool barrierDismissible = true;
    QMarginsF margin;
    bool useRootNavigator = true;
    QColor backgroundColor = QColor(0xFF, 0xFF, 0xFF);
    double cornerRadius = 0;

    // Shared with the shown dialog's buttons, which close it only while its body shows.
    struct State {
        bool showing = false;
        QPointer<Route> route;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    bool isShowing() const { return state->showing; }

    struct TextOptions {
        QString text;
        QColor color = QColor(Qt::black);
        double fontSize = 14;
        std::optional<int> fontWeight;
        std::optional<QString> fontFamily;
        Qt::Alignment textAlignment = Qt::AlignLeft;
        int maxLines = 0;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        QMarginsF padding;
    };
    AppDialog &addDialogText(const TextOptions &options);
    AppDialog &addDialogActions(QColor cancelColor, double cancelFontSize, double deleteFontSize,
                                std::function<void()> onCancel, std::function<void()> onDelete);
};

AppDialog initDialogDefaults();
// Shows the dialog; await routeResult() of the returned route for its closing.
Route *showDialogFromBuilder(AppDialog &dialog);

} // namespace quorin::ui
