/*
 * Builds the cards that show a task's linked mails and chat messages, each with a quick view
 * button and a button that opens the item in its own application. Both LinkedItemCard constructors
 * settle the brand, labels, link and fields first and then call build, which lays out the shared
 * row and creates the anchor of the quick view. That content is made by a stored function, which
 * asks LinkedItemViews for a full view and falls back to LinkedItemQuickView. Opening goes through
 * isOpenableLinkedItemLink and a launcher that is read from a provider, and uses are reported
 * through track.
 */
#include "app/features/task/ui/linked_items.h"

#include "app/ui/tutorial_showcase.h"

#include "app/core/analytics/analytics.h"
#include "app/core/errors.h"
#include "app/core/start_task.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/tab_type.h"
#include "app/ui/app_theme.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/tutorial_showcase.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace quorin::task {

namespace {

constexpr char32_t kQuickViewGlyph = 59565;
constexpr char32_t kCloseGlyph = 59423;
constexpr double kLogoSize = 14;
// The quick view has the size of the calendar's event popup: 480 wide, the window's
// height less 64.
constexpr double kQuickViewWidth = 480;
constexpr double kQuickViewHeightMargin = 64;

ui::QuorinButtonTooltip tooltipFor(const QString &text)
{
    ui::QuorinButtonTooltip tooltip;
    tooltip.title = text;
    tooltip.tab = static_cast<int>(TabType::task);
    return tooltip;
}

// The size and the picture are set only in the style handler, so both follow the zoom. The pixmap
// is requested at the zoomed size, 21 by 21 at a zoom of 1.5, together with the screen's pixel
// ratio.
QLabel *logoOf(ui::BrandMark mark)
{
    auto *logo = new QLabel;
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui::onStyleChanged(logo, [logo, mark] {
        logo->setFixedSize(ui::ipx(kLogoSize), ui::ipx(kLogoSize));
        logo->setPixmap(ui::brandPixmap(mark, QSizeF(kLogoSize, kLogoSize) * ui::UiMetrics::instance().zoom(),
                                        logo->devicePixelRatioF()));
    });
    return logo;
}

// A 1-pixel line in the outline colour that starts `indent` from the left.
class ThinDivider : public QWidget {
public:
    ThinDivider(double indent, QWidget *parent) : QWidget(parent), m_indent(indent)
    {
        // The height is one pixel at any zoom, while the indent is scaled as it is painted.
        setFixedHeight(1);
        ui::onStyleChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The width is reduced by the same scaled indent, so the line ends at the right edge: with
        // an indent of 24 pixels in a 300-pixel card it runs for 276 pixels.
        painter.fillRect(QRect(ui::ipx(m_indent), 0, width() - ui::ipx(m_indent), 1), ui::themeOutlineColor());
    }

private:
    double m_indent;
};

QString dateText(const QDateTime &date)
{
    // An invalid date gives an empty text, and the quick view leaves out rows whose value is
    // empty.
    if (!date.isValid())
        return QString();
    // The locale is fixed, so names and order do not follow the system's language. The time is
    // converted to the local zone first: 15:05 there reads "3:05 PM".
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(date.toLocalTime(), QStringLiteral("ddd, MMM d, yyyy h:mm AP"));
}

// The quick view of a linked item: what the task keeps of it, one line per field, and a
// close control. The full mail and chat views are not part of the task screens.
class LinkedItemQuickView : public QWidget {
public:
    // The rows appear in the order of the given fields. The close button only calls onClose; the
    // view does not close or delete itself.
    LinkedItemQuickView(ui::BrandMark mark, const QString &heading, const QList<std::pair<QString, QString>> &fields,
                        std::function<void()> onClose)
    {
        setObjectName(QStringLiteral("linked_item_quick_view"));
        auto *column = new QVBoxLayout(this);
        ui::styleMargins(this, column, QMarginsF(16, 12, 16, 16));
        ui::styleSpacing(this, column, 8);

        auto *top = new QHBoxLayout;
        top->setSpacing(0);
        top->addWidget(logoOf(mark), 0, Qt::AlignVCenter);
        ui::addStyledSpacing(this, top, 10);
        top->addWidget(new ui::TextLabel(heading, [] { return ui::boldTextStyle(ui::themeTitleMediumStyle()); },
                                         ui::ThemeColor(&ui::themeOutlineVariantColor)),
                       1, Qt::AlignVCenter);
        ui::QuorinButtonStyle closeStyle;
        closeStyle.width = 28;
        closeStyle.height = 28;
        closeStyle.borderRadius = 6;
        closeStyle.hoverColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.1);
        closeStyle.cursor = Qt::PointingHandCursor;
        m_close = new ui::QuorinButton(closeStyle, ui::QuorinButtonAnimationType::scaleAndOpacity, this);
        m_close->setObjectName(QStringLiteral("linked_item_quick_view_close"));
        m_close->setChild(new ui::IconView(kCloseGlyph, 16));
        m_close->setOptions(tooltipFor(QStringLiteral("Close")));
        m_close->onTap = std::move(onClose);
        top->addWidget(m_close, 0, Qt::AlignVCenter);
        column->addLayout(top);

        for (const auto &[label, value] : fields) {
            // A field the item lacks takes no row at all, so no label stands without a value.
            if (value.isEmpty())
                continue;
            auto *row = new QHBoxLayout;
            row->setSpacing(0);
            auto *name = new ui::TextLabel(label, [] { return ui::bodySmallTextStyle(); },
                                           ui::ThemeColor(&ui::secondaryTextColor));
            // A fixed label width lines the values up in one column, and it is scaled again when
            // the style changes.
            ui::onStyleChanged(name, [name] { name->setFixedWidth(ui::ipx(72)); });
            row->addWidget(name, 0, Qt::AlignTop);
            row->addWidget(new ui::TextLabel(ui::TextSpan::plain(value), [] { return ui::bodyMediumTextStyle(); },
                                             ui::ThemeColor(&ui::themeOutlineVariantColor), Qt::AlignLeft),
                           1);
            column->addLayout(row);
        }
        // The popup is usually taller than the few rows; the stretch takes the rest and keeps them
        // at the top.
        column->addStretch(1);
    }

    ui::QuorinButton *m_close = nullptr;
};

// The pointer is copied when this is called, so the anchor must exist by then. The cards call it
// inside their content functions, which run after build has set m_quickView. The route is looked
// up only when the closer runs, and with no anchor or no open route it does nothing.
std::function<void()> closerOf(const QPointer<ui::PopupAnchor> &anchor)
{
    return [anchor] {
        if (anchor && anchor->openRoute())
            anchor->openRoute()->close();
    };
}

// Works in unscaled units, hence the division by px(1): a window 800 pixels high gives 736 when
// px(1) is 1, and 336 when it is 2. Without a window the assumed 600 gives 536. A window lower
// than the margin gives 0, not a negative height.
double quickViewHeight(QWidget *card)
{
    double windowHeight = 600;
    try {
        if (const QWidget *window = ui::preferredWidget(card))
            windowHeight = window->height() / ui::px(1);
    } catch (const Error &) {
        // No root window yet: the popup is sized again when the card is shown.
    }
    return std::max(0.0, windowHeight - kQuickViewHeightMargin);
}

} // namespace

// The default holds a plain LinkedItemViews. The cards test each hook before calling it, so an
// unset one just means the built-in quick view or no notification.
const state::Provider<std::shared_ptr<LinkedItemViews>> linkedItemViewsProvider{
    QStringLiteral("linkedItemViewsProvider"), [](state::Ref &) { return std::make_shared<LinkedItemViews>(); }};

// Opening goes through a provider so that it can be replaced; the default passes the URL to the
// desktop's own handler.
const state::Provider<LinkedItemLauncher> linkedItemLauncherProvider{
    QStringLiteral("linkedItemLauncherProvider"),
    [](state::Ref &) -> LinkedItemLauncher { return [](const QUrl &url) { return QDesktopServices::openUrl(url); }; }};

// Links come from the linked item, so only a few kinds reach the desktop: https with a host for
// both kinds of card, and the slack scheme for chat messages only. A slack link on a mail is
// refused, as are http and file links and relative ones, which have no scheme.
bool isOpenableLinkedItemLink(const QUrl &url, bool chatMessage)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return chatMessage && scheme == QLatin1String("slack");
}

QString openInLabel(const QString &application)
{
    return QStringLiteral("Open in ") + application;
}

LinkedItemCard::LinkedItemCard(state::ProviderContainer &providers, const LinkedMailEntity &mail, LinkedItemPlace place,
                               QWidget *parent)
    : QWidget(parent), m_providers(providers), m_kind(Kind::mail), m_place(place), m_mail(mail)
{
    // Every mail type other than microsoft is shown as Gmail.
    const bool outlook = mail.type == MailEntityType::microsoft;
    m_brand = outlook ? ui::BrandMark::outlook : ui::BrandMark::gmail;
    m_provider = outlook ? QStringLiteral("Outlook") : QStringLiteral("Gmail");
    m_openLabel = openInLabel(m_provider);
    m_link = mail.link;
    const QList<std::pair<QString, QString>> fields{{QStringLiteral("From"), mail.fromName},
                                                    {QStringLiteral("Subject"), mail.title},
                                                    {QStringLiteral("Date"), dateText(mail.date)},
                                                    {QStringLiteral("Account"), mail.hostMail}};
    const ui::BrandMark brand = m_brand;
    // A mail without a subject is headed by its sender. The card's own text is the sender in
    // either case.
    const QString heading = mail.title.isEmpty() ? mail.fromName : mail.title;
    // The function runs when the quick view needs its content, so it takes copies of the mail and
    // the fields; the constructor's references may be gone by then. A mailThread hook that returns
    // null also leads to the built-in view.
    build(mail.fromName, [this, brand, heading, fields, mail]() -> QWidget * {
        const std::shared_ptr<LinkedItemViews> shown = views();
        if (shown && shown->mailThread) {
            if (QWidget *thread = shown->mailThread(mail, m_place.tab, closerOf(m_quickView)))
                return thread;
        }
        return new LinkedItemQuickView(brand, heading, fields, closerOf(m_quickView));
    });
    // The tab's mail body stays hidden until the quick view is on screen, and is hidden
    // again once it closes.
    const TabType tab = m_place.tab;
    // These handlers can be set only after build, which creates the anchor. A mail's show is
    // counted here on every opening, whichever view is then used; a chat message is counted in its
    // content function instead.
    m_quickView->onOpen = [this, tab] {
        track(QStringLiteral("_show"));
        shellNotifiers().mailBodyViewShownFor(tab).setValue(false);
    };
    m_quickView->onOpened = [tab] { shellNotifiers().mailBodyViewShownFor(tab).setValue(true); };
    m_quickView->onClose = [tab] { shellNotifiers().mailBodyViewShownFor(tab).setValue(false); };
}

LinkedItemCard::LinkedItemCard(state::ProviderContainer &providers, const LinkedMessageEntity &message,
                               LinkedItemPlace place, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_kind(Kind::message), m_place(place), m_message(message)
{
    m_brand = ui::BrandMark::slack;
    m_provider = QStringLiteral("Slack");
    m_openLabel = openInLabel(m_provider);
    m_link = message.link;
    const QList<std::pair<QString, QString>> fields{{QStringLiteral("From"), message.userName},
                                                    {QStringLiteral("Channel"), message.channelName},
                                                    {QStringLiteral("Date"), dateText(message.date)}};
    // This text serves both as the card's line and as the heading of the built-in quick view.
    const QString text = message.userName + QStringLiteral(" - ") + message.channelName;
    // The conversation is looked up as the quick view opens; the open is counted only
    // when it was found.
    build(text, [this, text, fields, message]() -> QWidget * {
        const std::shared_ptr<LinkedItemViews> shown = views();
        if (shown && shown->conversation) {
            if (QWidget *view = shown->conversation(message, m_place.tab, closerOf(m_quickView))) {
                track(QStringLiteral("_show"));
                return view;
            }
        }
        // Reached when the container is disposed, when no conversation hook is set or when the
        // hook finds nothing. Such an opening is not tracked.
        return new LinkedItemQuickView(ui::BrandMark::slack, text, fields, closerOf(m_quickView));
    });
}

// Called from both constructors once m_kind, m_place, m_brand and m_openLabel are set, since the
// names, logos and tooltips are taken from them. It may run only once, as it installs the card's
// layout and creates its buttons.
void LinkedItemCard::build(const QString &text, std::function<QWidget *()> quickViewContent)
{
    setObjectName(m_kind == Kind::mail ? QStringLiteral("linked_mail_card") : QStringLiteral("linked_message_card"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    ui::styleMargins(this, row, QMarginsF(16, 7, 16, 7));
    row->setSpacing(0);
    row->addWidget(logoOf(m_brand), 0, Qt::AlignVCenter);
    ui::addStyledSpacing(this, row, 10);
    m_text = new ui::TextLabel(text, [] { return ui::bodyMediumTextStyle(); }, ui::ThemeColor(&ui::themeOutlineVariantColor),
                               this);
    // With an ignored width hint a long text does not widen the card; it gets the space left over
    // by the logo and the buttons.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    ui::addStyledSpacing(this, row, m_kind == Kind::mail ? 8 : 4);

    ui::QuorinButtonStyle small;
    small.width = 24;
    small.height = 24;
    small.borderRadius = 4;
    small.hoverColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.1);
    small.cursor = Qt::PointingHandCursor;
    m_quickView = new ui::PopupAnchor(new ui::IconView(kQuickViewGlyph, 14), ui::PopupMenuLocation::right, small,
                                      ui::ContextMenuActionType::tap, this);
    m_quickView->setObjectName(QStringLiteral("linked_item_quick_view_button"));
    m_quickView->options = tooltipFor(QStringLiteral("Quick view"));
    m_quickView->width = kQuickViewWidth;
    // A first value only: the card may not be in its final window yet, and showEvent computes it
    // again.
    m_quickView->height = quickViewHeight(this);
    // The content and the sizes are assigned before the anchor's build is called below.
    m_quickView->content = std::move(quickViewContent);
    m_quickView->build();
    row->addWidget(m_quickView, 0, Qt::AlignVCenter);
    ui::addStyledSpacing(this, row, 4);

    m_openButton = new ui::QuorinButton(small, ui::QuorinButtonAnimationType::scaleAndOpacity, this);
    m_openButton->setObjectName(QStringLiteral("linked_item_open_button"));
    m_openButton->setChild(logoOf(m_brand));
    m_openButton->setOptions(tooltipFor(m_openLabel));
    // The button is a child of the card, so the handler does not outlive the card it points to.
    m_openButton->onTap = [this] { openItem(); };
    row->addWidget(m_openButton, 0, Qt::AlignVCenter);
    column->addLayout(row);
    column->addWidget(new ThinDivider(24, this));

    // Steps of the guided tour: the quick view button, then the card that opens the item.
    // The tour's owner says what each step is about.
    ui::ShowcaseStep button;
    button.radius = 4;
    ui::attachTutorialShowcase(m_quickView, m_kind == Kind::mail ? QStringLiteral("taskLinkedMailShowcaseKey")
                                                                 : QStringLiteral("taskLinkedChatShowcaseKey"),
                               button);
    // The second step is attached to the whole card, not to the open button. Mail and chat cards
    // use different keys for both steps, so the tour can tell them apart.
    ui::attachTutorialShowcase(this, m_kind == Kind::mail ? QStringLiteral("taskLinkedMailDetailShowcaseKey")
                                                          : QStringLiteral("taskLinkedChatDetailShowcaseKey"),
                               ui::ShowcaseStep{});
}

void LinkedItemCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // By now the card sits in its window, whose height may differ from the one seen at
    // construction. Doing this on every show also picks up a window that was resized while the
    // card was hidden.
    m_quickView->height = quickViewHeight(this);
}

QString LinkedItemCard::text() const
{
    return m_text->text();
}

// Gives null once the container is disposed, because a card can outlive it; callers have to test
// the result. It is read anew on each use, not kept from construction.
std::shared_ptr<LinkedItemViews> LinkedItemCard::views() const
{
    return m_providers.isDisposed() ? nullptr : m_providers.read(linkedItemViewsProvider);
}

// "home_" + "task" or "event" + "_" + the provider + the action, sent in snake case.
void LinkedItemCard::track(const QString &action) const
{
    // A Gmail card in a task with the action "_show" gives "home_task_Gmail_show"; in an event the
    // second part is "event". The action brings its own leading underscore.
    const QString name = QStringLiteral("home_") + (m_place.isEvent ? QStringLiteral("event") : QStringLiteral("task"))
        + QStringLiteral("_") + m_provider + action;
    startTask(trackEvent(name), "linked item event");
}

void LinkedItemCard::openItem()
{
    if (m_link) {
        // Strict parsing makes a malformed link invalid where the tolerant mode would try to
        // repair it, and the check below then refuses it.
        const QUrl url(*m_link, QUrl::StrictMode);
        if (isOpenableLinkedItemLink(url, m_kind == Kind::message) && !m_providers.isDisposed()) {
            // The launcher's result is not used: the hooks and the tracking below run whether or
            // not the link could be opened.
            if (const LinkedItemLauncher launch = m_providers.read(linkedItemLauncherProvider))
                launch(url);
        }
    }
    // A link that is absent or cannot be opened is still a use of the item's application.
    if (const std::shared_ptr<LinkedItemViews> shown = views()) {
        // Each constructor fills only one of m_mail and m_message, so at most one of the two hooks
        // is called.
        if (m_mail && shown->mailOpenedInApp)
            shown->mailOpenedInApp(*m_mail);
        if (m_message && shown->messageOpenedInApp)
            shown->messageOpenedInApp(*m_message);
    }
    track(QStringLiteral("_app_open"));
}

// Mails come first and then messages, each in the task's own order; a task without links gives an
// empty list. The parent owns the cards, but they are not put into a layout here, which is left to
// the caller.
QList<LinkedItemCard *> buildLinkedItemCards(state::ProviderContainer &providers, const TaskEntity &task,
                                             QWidget *parent, LinkedItemPlace place)
{
    QList<LinkedItemCard *> cards;
    for (const LinkedMailEntity &mail : task.mails())
        cards << new LinkedItemCard(providers, mail, place, parent);
    for (const LinkedMessageEntity &message : task.messages())
        cards << new LinkedItemCard(providers, message, place, parent);
    return cards;
}

} // namespace quorin::task
