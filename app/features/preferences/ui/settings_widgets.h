#pragma once

// The pieces every settings page is made of: section headings, a row with its caption on
// the left and its control on the right, the 180-pixel drop-down field, the on/off switch
// and the page frame that rebuilds its content when the records change.

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/text_label.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;
class QVBoxLayout;

namespace quorin::ui {
class PopupAnchor;
class ScrollablePage;
} // namespace quorin::ui

namespace quorin::preferences {

struct PreferenceHooks;

// An on/off switch, 46 by 26 with a 20-pixel knob that slides in 200 ms. A click flips it
// and reports the new state.
class ToggleSwitch : public QWidget {
    Q_OBJECT
public:
    explicit ToggleSwitch(bool checked, std::function<void(bool)> onToggled, QWidget *parent = nullptr);
    bool isChecked() const { return m_checked; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void flip();

    bool m_checked;
    double m_progress;
    std::function<void(bool)> m_onToggled;
    QVariantAnimation *m_slide;
};

// A bold section heading ("Appearance").
QWidget *settingsHeading(const QString &text, QWidget *parent = nullptr);
// A line of secondary text that wraps.
QWidget *settingsNote(const QString &text, QWidget *parent = nullptr);
// A note in secondary text whose last words are a link in the theme's secondary colour,
// wrapping with the words before it as one text. A click on the link runs `onTap`; the
// pointer over it turns into a hand (and underlines it, when it is not underlined always).
class NoteWithLink : public ui::TextLabel {
    Q_OBJECT
public:
    enum class Underline { always, whileHovered };
    NoteWithLink(QString lead, QString link, Underline underline, std::function<void()> onTap, QWidget *parent = nullptr);

    // The box of the link's first piece of line, in this widget.
    QRectF linkRect() const;
    bool isLinkHovered() const { return m_hovered; }

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // The character under `point`, or -1.
    int characterAt(QPointF point) const;
    bool isOnLink(QPointF point) const;
    void setHovered(bool hovered);
    ui::TextSpan spanOf(bool hovered) const;

    QString m_lead;
    QString m_link;
    Underline m_underline;
    std::function<void()> m_onTap;
    bool m_hovered = false;
};

// A box of the pages' second surface with corners of radius 8, around what its layout holds.
class SettingsBox : public QWidget {
    Q_OBJECT
public:
    explicit SettingsBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A note in a box, padded 12 inside.
QWidget *settingsInfoBox(const QString &text);
// The box 40 high of a provider: its logo at 18 by 18, its name and, on the right,
// `control` when given. The box's object name is `name`.
QWidget *providerBox(ui::BrandMark mark, const QString &name, QWidget *control = nullptr);

// A failure's text for the user, in a snack.
void showFailureSnack(const QString &text);
// The caption on the left, `control` on the right. The row's object name is the caption,
// so tests and screen readers find it by what it says.
QWidget *settingsRow(const QString &caption, QWidget *control, QWidget *parent = nullptr);

// The drop-down field: the current caption (or a face of its own) and a chevron; a tap
// opens the choices below it, 6 pixels away.
struct DropdownSettings {
    QString caption;
    std::function<QWidget *()> face; // replaces the caption when given
    QList<QVariant> values;
    std::optional<QVariant> current;
    std::function<QString(const QVariant &)> captionOf;
    std::function<QWidget *(const QVariant &)> rowBuilder;
    std::function<void(const QVariant &)> onChosen;
    // Replaces the option list as the popup's content.
    std::function<QWidget *()> content;
    // None: as wide as the row gives it.
    std::optional<double> width = 180;
    double popupWidth = 180;
    std::optional<double> popupHeight;
};
ui::PopupAnchor *settingsDropdown(DropdownSettings settings, QWidget *parent = nullptr);

// The frame of one settings page: a scrollable page whose header shows `title` only in the
// one-pane form, with a content column that `build` fills again (after the current event)
// whenever the records change, keeping the scroll position.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(std::shared_ptr<PreferenceHooks> hooks, QString title, bool singlePane, QWidget *parent = nullptr);
    // The page of a dialog: the title and a close button ("close", drawn with
    // `closeGlyph`) in place of the back action.
    struct InDialog {
        char32_t closeGlyph = 59423;
    };
    SettingsPage(std::shared_ptr<PreferenceHooks> hooks, QString title, InDialog, QWidget *parent = nullptr);
    ~SettingsPage() override;

    PreferenceHooks &hooks() const { return *m_hooks; }
    const std::shared_ptr<PreferenceHooks> &sharedHooks() const { return m_hooks; }
    ui::ScrollablePage *frame() const { return m_frame; }
    // Builds the content again after the current event.
    void scheduleRebuild();
    // How many times the content was built (tests wait on it).
    int buildCount() const { return m_builds; }

protected:
    // Fills `column` with the page's rows.
    virtual void build(QVBoxLayout *column) = 0;
    // Whether a change of the records alters what the page shows (they changed already).
    virtual bool showsChangeOfRecords() const { return true; }
    // Call once from the subclass's constructor; with `followLabels` the content is built
    // again when the mail labels change as well.
    void start(bool followLabels = false);

private:
    void rebuild();
    void makeFrame(const QString &title, bool singlePane, std::optional<InDialog> dialog);

    std::shared_ptr<PreferenceHooks> m_hooks;
    ui::ScrollablePage *m_frame;
    QWidget *m_host;
    QPointer<QWidget> m_content;
    std::shared_ptr<void> m_watch;
    std::shared_ptr<void> m_watchLabels;
    bool m_pending = false;
    int m_builds = 0;
};

} // namespace quorin::preferences
