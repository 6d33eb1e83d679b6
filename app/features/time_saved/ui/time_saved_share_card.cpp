/*
 * Turns the switch counts of a period into a square savings picture and shares that picture as a
 * PNG. Changes of period, counts, loading flag or session all lead to rebuild, which works out the
 * figures afresh and hands them to the view. A press on a share button goes through
 * onSharePressed, which may put a tip in between, to the coroutine shareSavings. That one marks
 * the target busy, has captureSavingsPng encode the picture, then opens the save dialog or fills
 * the clipboard and launches a post composer. The card can be deleted during a wait, so
 * shareSavings checks for it after each one.
 */
#include "app/features/time_saved/ui/time_saved_share_card.h"

#include "app/core/analytics/analytics.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/start_task.h"
#include "app/features/time_saved/logic/time_saved_session.h"
#include "app/features/time_saved/logic/time_saved_statistics.h"
#include "app/features/time_saved/logic/time_saved_texts.h"
#include "app/features/time_saved/ui/time_saved_platform.h"
#include "app/features/time_saved/ui/time_saved_glyphs.h"
#include "app/ui/app_icons.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/option_list.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/snack.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/tutorial_tip.h"
#include "app/ui/ui_metrics.h"
#include "engine/plugins/clipboard.h"
#include "engine/plugins/file_selector.h"
#include "engine/plugins/url_launcher.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QPainter>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace quorin {

namespace {


// The order here is the order of the buttons in the row. A target left out gets no button, and
// shareButton returns null for it.
const QList<TimeSavedShareType> &offeredTargets()
{
    static const QList<TimeSavedShareType> targets{TimeSavedShareType::x,      TimeSavedShareType::linkedin,
                                                   TimeSavedShareType::facebook, TimeSavedShareType::reddit,
                                                   TimeSavedShareType::thread, TimeSavedShareType::download};
    return targets;
}

// The path is built from the enum name, so a new network target needs a picture file named to
// match.
QString socialLogo(TimeSavedShareType target)
{
    return QStringLiteral("assets/logos/social_") + enumName(target) + QStringLiteral(".png");
}

// Download has no composer and falls to the empty default; shareSavings asks for a host only in
// its network branch.
QString composerHost(TimeSavedShareType target)
{
    const TimeSavedPlatform &platform = timeSavedPlatform();
    switch (target) {
    case TimeSavedShareType::x: return platform.xHost;
    case TimeSavedShareType::linkedin: return platform.linkedinHost;
    case TimeSavedShareType::facebook: return platform.facebookHost;
    case TimeSavedShareType::reddit: return platform.redditHost;
    case TimeSavedShareType::thread: return platform.threadHost;
    default: return {};
    }
}

// Lets no exception out, because shareSavings reaches it through finish inside its own catch
// block, where a throw would escape the coroutine.
void showPlainSnack(const QString &text)
{
    ui::Snack snack;
    snack.message = ui::TextSpan::plain(text);
    try {
        ui::showSnack(snack);
    } catch (...) {
        // No root to show it in.
    }
}

// The share tip is seen once per user; a signed-out session remembers it for itself.
struct ShareTipMemory {
    // Set when the tip saves its done list, for signed-out and real users alike. onSharePressed
    // accepts either this or the session's shareTipDone, so one of them is enough to skip the tip.
    bool seen = false;
};
// The value is a shared pointer, so what ShareTipHost writes through its copy is seen by a card
// that reads the same object at the next press.
const state::Provider<std::shared_ptr<ShareTipMemory>> shareTipMemoryProvider{
    QStringLiteral("timeSavedShareTipMemoryProvider"), [](state::Ref &) { return std::make_shared<ShareTipMemory>(); }};

// Stands between the tip and the session. It holds shared pointers and no pointer to the card, so
// an open tip does not depend on the card through it.
class ShareTipHost final : public ui::TutorialTipHost {
public:
    ShareTipHost(std::shared_ptr<TimeSavedSessionPort> port, std::shared_ptr<ShareTipMemory> memory)
        : m_port(std::move(port)), m_memory(std::move(memory)) {}
    // The tip's Continue must share for every user, so the tip acts as for a real one;
    // only a real user's record is written.
    bool isRealUser() const override { return true; }
    // Reports nothing as done: onSharePressed has already decided that the tip is due before this
    // host is made.
    QStringList tutorialDoneList() const override { return {}; }
    // The list passed in is ignored, since this host records a single tip. The memory is set first
    // and for everyone; the lasting record needs a real user and a port that supplies
    // markTutorialDone.
    void saveTutorialDoneList(const QStringList &) override
    {
        m_memory->seen = true;
        if (m_port->current().realUser && m_port->markTutorialDone)
            m_port->markTutorialDone(QStringLiteral("timeSavedShare"));
    }
    void markCreateTaskFromMailDone() override {}
    void openIntegrationSettings() override {}

private:
    std::shared_ptr<TimeSavedSessionPort> m_port;
    std::shared_ptr<ShareTipMemory> m_memory;
};

} // namespace

// Built on the first call and kept until the program ends, so a reference to it stays valid across
// the waits in shareSavings. It is returned writable so that the service pointers can be filled
// in; they are null until then.
TimeSavedPlatform &timeSavedPlatform()
{
    static TimeSavedPlatform platform;
    return platform;
}

// What the card follows: the period, the period's counts and loading flag, the session.
struct ShareCardNotifiers {
    // Declared first, so it is destroyed last: members go in reverse order, and the subscriptions
    // below are gone before the card lets go of the notifiers they came from.
    std::shared_ptr<ShellNotifiers> shell;
    // Stays empty in the popup form, whose period is fixed.
    ValueNotifier<TimeSavedViewType>::Subscription period;
    state::ProviderSubscription counts;
    ValueNotifier<bool>::Subscription loading;
    ValueNotifier<quint64>::Subscription session;
};

// The height follows the width, which keeps the view square in a layout: given 400 pixels of width
// it asks for 400 of height.
SavingsPictureView::SavingsPictureView(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SavingsPictureView::setPicture(SavingsPicture picture)
{
    m_picture = std::move(picture);
    update();
}

QSize SavingsPictureView::sizeHint() const
{
    return QSize(int(kSavingsPictureSize), int(kSavingsPictureSize));
}

// Keeps the shorter side, the same one paintEvent draws at: a view of 400 by 300 records 300.
void SavingsPictureView::resizeEvent(QResizeEvent *)
{
    m_laidOut = std::min(width(), height());
}

// The picture is drawn in its own units of kSavingsPictureSize and fitted to the shorter side. The
// shift comes before the scaling so that it counts in widget pixels: at 600 by 536 the side is
// 536, and the picture starts 32 pixels from the left and 0 from the top.
void SavingsPictureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double side = std::min(width(), height());
    painter.translate((width() - side) / 2, (height() - side) / 2);
    painter.scale(side / kSavingsPictureSize, side / kSavingsPictureSize);
    paintSavingsPicture(painter, m_picture);
}

// The widgets are made first and the subscriptions last, because followPeriod ends in rebuild,
// which uses the picture view, the selector label and the buttons.
TimeSavedShareCard::TimeSavedShareCard(state::ProviderContainer &providers, bool popupForm, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_popupForm(popupForm), m_watch(std::make_shared<ShareCardNotifiers>())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The popup form gets no header, so m_selector and m_selectorLabel stay null there and users
    // of them must check.
    if (!popupForm) {
        auto *header = new QHBoxLayout;
        header->addWidget(new ui::TextLabel(QStringLiteral("Your Savings"), [] { return ui::boldTextStyle(ui::bodyLargeTextStyle()); },
                                            ui::ThemeColor(&ui::themeOnSurfaceColor)));
        header->addStretch(1);
        auto *info = new ui::IconView(time_saved_glyphs::kInfo, 16, ui::ThemeColor(&ui::secondaryTextColor));
        info->setToolTip(QStringLiteral("The range you choose here also updates the Saved amount in the app’s top right corner."));
        header->addWidget(info);
        auto *face = new QWidget;
        auto *faceRow = new QHBoxLayout(face);
        faceRow->setContentsMargins(8, 0, 4, 0);
        m_selectorLabel = new ui::TextLabel(QString(), [] { return ui::bodyMediumTextStyle(); }, ui::ThemeColor(&ui::themeOnSurfaceColor));
        faceRow->addWidget(m_selectorLabel, 1);
        faceRow->addWidget(new ui::IconView(time_saved_glyphs::kDropDown, 18, ui::ThemeColor(&ui::secondaryTextColor)));
        ui::QuorinButtonStyle style;
        style.width = 120;
        style.height = 30;
        style.borderRadius = 6;
        style.backgroundColor = ui::ThemeColor(&ui::surfaceVariantColor);
        m_selector = new ui::PopupAnchor(face, ui::PopupMenuLocation::bottom, style, ui::ContextMenuActionType::tap);
        m_selector->width = 160;
        m_selector->content = [this]() -> QWidget * {
            QList<QVariant> items;
            for (TimeSavedViewType period : timeSavedViewTypes())
                items.append(int(period));
            state::ProviderContainer *providers = &m_providers;
            // The handler captures the container and not the card. The card learns of a changed
            // period through its own listener on timeSavedViewType, as it would if the change came
            // from elsewhere.
            auto *list = new ui::OptionList(items, [providers](const QVariant &value) {
                chooseTimeSavedViewType(*providers, static_cast<TimeSavedViewType>(value.toInt()));
            });
            list->current = QVariant(int(period()));
            list->labelOf = [](const QVariant &value) { return timeSavedViewTypeLabel(static_cast<TimeSavedViewType>(value.toInt())); };
            list->build();
            return list;
        };
        m_selector->build();
        header->addWidget(m_selector);
        column->addLayout(header);
    }
    m_picture = new SavingsPictureView;
    column->addWidget(m_picture);

    auto *shareRow = new QHBoxLayout;
    shareRow->addStretch(1);
    shareRow->addWidget(new ui::TextLabel(QStringLiteral("Share"), [] { return ui::bodyMediumTextStyle(); },
                                          ui::ThemeColor(&ui::secondaryTextColor)));
    shareRow->setSpacing(8);
    for (TimeSavedShareType target : offeredTargets()) {
        ui::QuorinButtonStyle style;
        style.width = 28;
        style.height = 28;
        style.borderRadius = 14;
        style.clip = true;
        style.backgroundColor = ui::ThemeColor(&ui::themeInversePrimaryColor);
        style.cursor = Qt::PointingHandCursor;
        auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity);
        button->setObjectName(QStringLiteral("share_") + enumName(target));
        const QString logo = socialLogo(target);
        // The builder runs later than this loop, so it takes the target and the path by value.
        // Download shows a glyph in place of a logo, and rebuild replaces its builder to show
        // progress.
        button->setBuilder([target, logo](bool) -> QWidget * {
            if (target == TimeSavedShareType::download)
                return new ui::IconView(time_saved_glyphs::kDownload, 16, ui::ThemeColor(&ui::themeOnSurfaceColor));
            return new AssetPicture(logo, QSizeF(28, 28));
        });
        ui::QuorinButtonTooltip tooltip;
        tooltip.items.append(ui::QuorinButtonTooltipItem({}, shareTargetLabel(target)));
        tooltip.location = ui::QuorinButtonTooltipLocation::top;
        button->setOptions(tooltip);
        button->onTap = [this, target] { onSharePressed(target); };
        shareRow->addWidget(button);
        m_buttons.append({target, button});
    }
    column->addLayout(shareRow);

    // Holds back the empty text for the first 200 ms, so a card whose counts arrive within that
    // time does not flash it. The flag stays set afterwards, and later rebuilds show the text at
    // once when there is nothing to count.
    m_emptyDelay = new QTimer(this);
    m_emptyDelay->setSingleShot(true);
    m_emptyDelay->setInterval(200);
    connect(m_emptyDelay, &QTimer::timeout, this, [this] {
        m_emptyShown = true;
        rebuild();
    });
    m_emptyDelay->start();

    // Must be set before followPeriod runs, since period() reads the shell notifiers in the dialog
    // form.
    m_watch->shell = currentShellNotifiers();
    if (!popupForm)
        m_watch->period = m_watch->shell->timeSavedViewType.listen([this] { followPeriod(); });
    // The wage, the account's creation date and the reference date come from the session, so a
    // change there alters the figures even when the counts stand still.
    m_watch->session = providers.read(timeSavedSessionProvider)->changed.listen([this] { rebuild(); });
    followPeriod();
}

TimeSavedShareCard::~TimeSavedShareCard() = default;

// The popup form reports all time whatever period the shell holds; the dialog form reads the
// shell's value at each call and keeps no copy.
TimeSavedViewType TimeSavedShareCard::period() const
{
    return m_popupForm ? TimeSavedViewType::total : m_watch->shell->timeSavedViewType.value();
}

ui::QuorinButton *TimeSavedShareCard::shareButton(TimeSavedShareType target) const
{
    for (const auto &[type, button] : m_buttons) {
        if (type == target)
            return button;
    }
    return nullptr;
}

// Each period has its own counts provider, so a new period means new subscriptions. Assigning them
// replaces those of the period before, and the closing rebuild shows the new period without
// waiting for its counts to change.
void TimeSavedShareCard::followPeriod()
{
    if (m_providers.isDisposed())
        return;
    const auto provider = userActionSwitchListControllerProvider(period());
    m_watch->counts = m_providers.listen(provider, [this](const SwitchCounts *, const SwitchCounts &) { rebuild(); });
    m_watch->loading = m_providers.notifier(provider)->isLoading().listen([this] { rebuild(); });
    rebuild();
}

qint64 TimeSavedShareCard::daysNow() const
{
    return userAgeInDays(m_providers.read(timeSavedSessionProvider)->current().userCreatedAt);
}

double TimeSavedShareCard::hoursNow() const
{
    return timeSavedHours(m_providers.read(userActionSwitchListControllerProvider(period())));
}

// Hours times the stored wage, the same product rebuild puts in the picture: 3 hours at 50 an hour
// give 150.
double TimeSavedShareCard::moneyNow() const
{
    return hoursNow() * storedHourlyWage(m_providers.read(timeSavedSessionProvider)->current());
}

// Reads the providers at the moment of the call, not the picture on show. The popup form's text is
// given the user's age in days, the dialog form's the chosen period.
QString TimeSavedShareCard::shareText() const
{
    if (m_popupForm)
        return daysShareText(daysNow(), hoursNow(), moneyNow());
    return periodShareText(period(), hoursNow(), moneyNow());
}

// Builds the whole picture anew from the providers and this card's flags, so it can be called at
// any time and in any order after construction. It returns early once the container is disposed,
// as a late timer or listener may still call it.
void TimeSavedShareCard::rebuild()
{
    if (m_providers.isDisposed())
        return;
    const TimeSavedViewType shown = period();
    const auto provider = userActionSwitchListControllerProvider(shown);
    const TimeSavedSession session = m_providers.read(timeSavedSessionProvider)->current();
    const SwitchCounts counts = m_providers.read(provider); // published sorted, highest first
    const bool loading = m_providers.notifier(provider)->isLoading().value();
    const double hours = timeSavedHours(counts);
    const double money = storedHourlyWage(session) * hours;
    const qint64 days = userAgeInDays(session.userCreatedAt);
    const double periodDays = double(periodLengthInDays(shown, timeSavedReferenceDate(session)));

    SavingsPicture picture;
    picture.periodCaption = timeSavedViewTypeLabel(shown);
    // All time has no fixed length, so its caption adds the user's age in days, as in " (30
    // days)".
    if (shown == TimeSavedViewType::total)
        picture.periodCaption += QStringLiteral(" (") + QString::number(days) + QStringLiteral(" days)");
    // Loading counts as having statistics, so the empty text waits until loading is over, the
    // counts are still empty and the delay has passed.
    picture.showStatistics = !counts.isEmpty() || loading;
    picture.showEmptyText = !picture.showStatistics && m_emptyShown;
    picture.hours = hours;
    picture.money = money;
    // One episode stands for half an hour and one burger for 5 of the wage's currency: 3 hours
    // worth 150 make 6 episodes and 30 burgers.
    picture.episodes = hours / 0.5;
    picture.burgers = money / 5;
    picture.switches = totalSwitchCount(counts);
    picture.lowFocusHours = lowFocusHours(counts);
    // The share of a 40-hour working week, scaled to the period's length: 2 hours saved in 7 days
    // are 2 of 40, or 5 percent; over 14 days they are 2 of 80, or 2.5 percent.
    picture.reclaimedPercent = hours / (periodDays / 7.0 * 40.0) * 100.0;
    // The first entry is the most frequent switch because the list is sorted. The check is needed
    // because first() must not be called on an empty list.
    if (!counts.isEmpty()) {
        picture.topFromIcon = userActionTransitionIcon(counts.first().prevAction);
        picture.topToIcon = userActionTransitionIcon(counts.first().nextAction);
    }
    m_picture->setPicture(picture);
    if (m_selectorLabel)
        m_selectorLabel->setText(timeSavedViewTypeLabel(shown));
    for (const auto &[target, button] : m_buttons) {
        if (target == TimeSavedShareType::download) {
            const bool busy = m_busy == TimeSavedShareType::download;
            // The busy state is copied into the builder, so the spinner appears and goes away only
            // by setting a new builder here. The network buttons keep the builder from the
            // constructor.
            button->setBuilder([busy](bool) -> QWidget * {
                if (busy)
                    return new ui::LoadingSpinner(16);
                return new ui::IconView(time_saved_glyphs::kDownload, 16, ui::ThemeColor(&ui::themeOnSurfaceColor));
            });
        }
    }
}

// Decides between sharing at once and showing the tip first. The tip explains pasting the image,
// so download, which pastes nothing, goes straight on.
void TimeSavedShareCard::onSharePressed(TimeSavedShareType target)
{
    // A second press on the target being shared is ignored; the check compares targets, so it does
    // not hold back the others.
    if (m_busy == target)
        return;
    const std::shared_ptr<ShareTipMemory> memory = m_providers.read(shareTipMemoryProvider);
    const std::shared_ptr<TimeSavedSessionPort> port = m_providers.read(timeSavedSessionProvider);
    const bool tipSeen = memory->seen || port->current().shareTipDone;
    if (target != TimeSavedShareType::download && !tipSeen) {
        ui::QuorinButton *button = shareButton(target);
        // The popup is placed in window coordinates, 2 pixels below the button's lower left
        // corner.
        const QPointF anchor = button->mapTo(window(), QPointF(0, button->height() + 2));
        ui::AnchoredPopupRequest request;
        request.color = ui::ThemeColor(&ui::popupFillColor);
        request.anchor = anchor;
        request.anchorSize = button->size();
        request.width = 232;
        // The popup may outlive the card, so its callbacks hold a guarded pointer, and Continue
        // does nothing once the card is gone.
        const QPointer<TimeSavedShareCard> self(this);
        const QString body = QStringLiteral("Click Continue to open ") + shareTargetLabel(target)
            + QStringLiteral(", then paste the image with Ctrl V.");
        request.content = [self, port, memory, target, body]() -> QWidget * {
            return new ui::TutorialTip(ui::FeatureTutorialType::timeSavedShare, std::make_shared<ShareTipHost>(port, memory),
                                       [self, target] {
                                           if (self)
                                               startTask(self, self->shareSavings(target), "sharing the savings picture");
                                       },
                                       body);
        };
        ui::showAnchoredPopup(request);
        return;
    }
    startTask(this, shareSavings(target), "sharing the savings picture");
}

QCoro::Task<QByteArray> TimeSavedShareCard::captureSavingsPng(SavingsPicture picture, int pixels)
{
    // Painted here (fonts belong to the UI thread); only the encoding runs elsewhere.
    const QImage image = renderSavingsPicture(picture, pixels);
    // The image is captured by value, so the worker has its own handle to it whatever happens to
    // the card. If the encoder writes nothing the array stays empty, which shareSavings treats as
    // a failure.
    QFuture<QByteArray> encoding = QtConcurrent::run([image]() {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    });
    const QByteArray bytes = co_await encoding;
    co_return bytes;
}

// Runs on the UI thread between its waits. Every failure thrown as a std::exception ends in
// finish(true), which clears the busy state and shows the error message.
QCoro::Task<> TimeSavedShareCard::shareSavings(TimeSavedShareType target)
{
    const QPointer<TimeSavedShareCard> self(this);
    m_busy = target;
    rebuild();
    // Holds the guarded pointer and not the card itself, so it does nothing, message included,
    // when the card has been deleted.
    const auto finish = [self](bool failed) {
        if (!self)
            return;
        self->m_busy.reset();
        self->rebuild();
        if (failed)
            showPlainSnack(QStringLiteral("An unexpected error occurred. Please try again."));
    };
    try {
        // A short return to the event loop lets the spinner set by rebuild appear before the
        // picture is rendered on this same thread.
        auto waiting = QCoro::sleepFor(std::chrono::milliseconds(10));
        co_await waiting;
        if (!self)
            co_return;
        // The laid-out picture at a pixel ratio of 1,200 over its width: 1,200 pixels square.
        const int pixels = int(std::lround(m_picture->laidOutWidth() * (1200.0 / m_picture->laidOutWidth())));
        auto capturing = captureSavingsPng(m_picture->picture(), pixels);
        const QByteArray png = co_await capturing;
        if (!self)
            co_return;
        // Nothing to share: say so, and neither open a composer nor count a share.
        if (png.isEmpty())
            throw std::runtime_error("the savings picture could not be captured");
        m_lastCapture = png;
        const QString text = shareText();
        const QString post = text + QLatin1Char('\n') + QStringLiteral("✨ Check out Quorin here : ") + timeSavedPlatform().websiteUrl;
        const TimeSavedPlatform &platform = timeSavedPlatform();
        if (target == TimeSavedShareType::download) {
            if (!platform.fileSelector)
                throw std::runtime_error("no save dialog");
            engine::FileSelector::Options options;
            options.suggestedName = savingsImageFileName(text);
            options.nameFilters << QStringLiteral("PNG image (*.png)");
            // The callback takes the PNG by value and uses nothing of the card, as it may run
            // after this coroutine has ended. Its outcome is not passed back: a failed write shows
            // its own message and does not reach the catch block below.
            platform.fileSelector->saveFile(options, this, [png](const QStringList &paths) {
                // No path means no file was chosen, which is not an error.
                if (paths.isEmpty())
                    return;
                // QSaveFile writes to a temporary file and puts it in place on commit, so a failed
                // or short write leaves an existing file of that name as it was.
                QSaveFile file(paths.first());
                if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
                    showPlainSnack(QStringLiteral("An unexpected error occurred. Please try again."));
            });
        } else {
            // Both services are checked before the clipboard is touched, so a missing browser does
            // not cost the user what was on it.
            if (!platform.clipboard || !platform.urlLauncher)
                throw std::runtime_error("no clipboard or browser");
            // The image goes on the clipboard before the browser opens, ready to paste in the
            // composer. The one-second pause leaves the message on show before the browser takes
            // over.
            platform.clipboard->setData({{QStringLiteral("image/png"), png}});
            showPlainSnack(QStringLiteral("Image copied to clipboard"));
            auto pause = QCoro::sleepFor(std::chrono::seconds(1));
            co_await pause;
            if (!self)
                co_return;
            // The post is already encoded, so the address is parsed strictly: a malformed one
            // becomes invalid and is reported, where tolerant parsing would try to repair it.
            const QUrl composer(shareComposerUrl(target, composerHost(target), encodeUriComponent(post)), QUrl::StrictMode);
            if (!composer.isValid() || !platform.urlLauncher->launch(composer))
                throw std::runtime_error("the composer did not open");
        }
        // Reached only when nothing above has thrown, so failed shares are not logged. The event
        // is not awaited, and the card leaves its busy state without waiting for it.
        startTask(trackEvent(QStringLiteral("time_saved_share"), {{QStringLiteral("platform"), enumName(target)}}),
                  "logging a share of the savings");
        finish(false);
    } catch (const std::exception &) {
        finish(true);
    }
}

} // namespace quorin
