#include "app/features/mail/ui/details/mail_details_screen.h"

#include "app/core/notices/notices.h"
#include "app/core/start_task.h"
#include "app/core/state/provider.h"
#include "app/features/mail/application/mail_inbox_link.h"
#include "app/features/mail/application/mail_actions.h"
#include "app/features/mail/application/mail_thread_list_controller.h"
#include "app/features/mail/ui/details/mail_answers.h"
#include "app/features/mail/ui/details/mail_content_view.h"
#include "app/features/mail/ui/details/mail_screen_hooks.h"
#include "app/core/analytics/analytics.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/tutorial_tip.h"
#include "app/features/mail/ui/list/mail_context_menu.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/quorin_button.h"
#include "app/ui/scrollable_page.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quorin::mail_ui {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool senderIsNotHost(const MailEntity &mail)
{
    const std::optional<MailUserEntity> sender = mail.sender();
    return sender && sender->email.compare(mail.hostEmail, Qt::CaseInsensitive) != 0;
}

QString userText(const MailUserEntity &user)
{
    if (user.name && !user.name->isEmpty())
        return *user.name + QStringLiteral(" <") + user.email + QStringLiteral(">");
    return user.email;
}

// A card's frame: a rounded box in the outline colour.
class CardBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::themeOutlineColor(), ui::px(1)));
        painter.setBrush(ui::themeSurfaceColor());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::px(8), ui::px(8));
    }
};

} // namespace

QString attachmentBaseName(const QString &name)
{
    QString base = name;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    base = base.section(QLatin1Char('/'), -1);
    base.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    base = base.trimmed();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QStringLiteral("attachment");
    return base;
}

MailDetailsScreen::MailDetailsScreen(state::ProviderContainer &providers, Settings settings, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_settings(std::move(settings)), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("mailDetailsScreen_") + m_settings.primaryMessageId);
    m_column->setContentsMargins(0, 0, 0, 0);
    QPointer<MailDetailsScreen> self(this);
    m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(
        providers.listen(mailThreadListControllerProvider(m_settings.tab), [self](const auto *, const auto &) {
            if (self)
                QMetaObject::invokeMethod(self, [self] {
                    if (!self)
                        return;
                    self->rebuild();
                    self->markThreadReadOnOpen();
                }, Qt::QueuedConnection);
        })));
    rebuild();
    // "mail_read" as the pane starts; the primary card, the read mark and the work in the
    // account after its first frame.
    startTask(trackEvent(m_settings.quickViewProvider ? QStringLiteral("inbox_") + *m_settings.quickViewProvider
                                                      : QStringLiteral("mail_read")),
              "recording a mail read");
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->afterFirstFrame();
    }, Qt::QueuedConnection);
}

MailDetailsScreen::~MailDetailsScreen() = default;

void MailDetailsScreen::afterFirstFrame()
{
    if (m_providers.isDisposed())
        return;
    m_firstFrameDone = true;
    if (!m_settings.initialMessages.isEmpty())
        recordMailWork(m_providers, m_settings.initialMessages.first().hostEmail);
    markThreadReadOnOpen();
    QPointer<MailDetailsScreen> self(this);
    QTimer::singleShot(500, this, [self] {
        if (self)
            self->scheduleCreateTaskTip();
    });
}

void MailDetailsScreen::markThreadReadOnOpen()
{
    if (m_markedReadOnOpen || !m_firstFrameDone || m_providers.isDisposed())
        return;
    const QList<MailEntity> shown = shownMessages();
    // Waits until the primary message is among the shown ones.
    if (std::none_of(shown.begin(), shown.end(), [this](const MailEntity &mail) { return mail.messageIdOf() == m_settings.primaryMessageId; }))
        return;
    m_markedReadOnOpen = true;
    QList<MailEntity> unread;
    for (const MailEntity &mail : shown) {
        if (mail.isUnread())
            unread << mail;
    }
    if (unread.isEmpty())
        return;
    MailActions actions(m_providers);
    startTask(actions.markMailsRead(unread), "marking an opened thread read");
}

void MailDetailsScreen::scheduleCreateTaskTip()
{
    if (m_providers.isDisposed() || m_createTaskTipShown)
        return;
    const std::shared_ptr<MailScreenHooks> hooks = m_providers.read(mailScreenHooksProvider);
    if (!hooks || !hooks->tipHost || !hooks->createTaskTipDone || hooks->createTaskTipDone())
        return;
    // A guided-tour step holds the screen: no second tutorial over it.
    if (shellNotifiers().currentShowcaseKey.value())
        return;
    QWidget *action = m_page ? m_page->findChild<QWidget *>(QString::fromLatin1(kCreateTaskButtonKey)) : nullptr;
    if (!action || !action->isVisible())
        return;
    const std::shared_ptr<ui::TutorialTipHost> host = hooks->tipHost();
    if (!host)
        return;
    m_createTaskTipShown = true;
    ui::AnchoredPopupRequest request;
    request.color = ui::ThemeColor(&ui::popupFillColor);
    request.width = 232;
    QWidget *window = action->window();
    request.anchor = action->mapTo(window, QPointF(0, action->height() + 8));
    request.anchorSize = action->size();
    request.content = [host]() -> QWidget * {
        auto *tip = new ui::TutorialTip(ui::FeatureTutorialType::createTaskFromMail, host);
        tip->setObjectName(QStringLiteral("mailCreateTaskTip"));
        return tip;
    };
    ui::showAnchoredPopup(request);
}

void MailDetailsScreen::answer(MailSendPopupType type, const MailEntity &message)
{
    if (!m_providers.isDisposed())
        answerMail(m_providers, type, message, m_settings.quickViewProvider);
}

QList<MailEntity> MailDetailsScreen::shownMessages() const
{
    QList<MailEntity> messages;
    if (!m_providers.isDisposed()) {
        const state::AsyncValue<QList<MailEntity>> thread = m_providers.read(mailThreadListControllerProvider(m_settings.tab));
        if (thread.valueOrNull() && !thread.valueOrNull()->isEmpty())
            messages = *thread.valueOrNull();
    }
    if (messages.isEmpty())
        messages = m_settings.initialMessages;
    messages.removeIf([](const MailEntity &mail) { return mail.isDraft(); });
    return messages;
}

void MailDetailsScreen::rebuild()
{
    if (m_providers.isDisposed())
        return;
    const QList<MailEntity> shown = shownMessages();
    const auto all = [&shown](bool (MailEntity::*test)() const) {
        return !shown.isEmpty() && std::all_of(shown.begin(), shown.end(), [test](const MailEntity &mail) { return (mail.*test)(); });
    };
    const auto any = [&shown](bool (MailEntity::*test)() const) {
        return std::any_of(shown.begin(), shown.end(), [test](const MailEntity &mail) { return (mail.*test)(); });
    };
    const auto where = [&shown](bool (MailEntity::*test)() const, bool wanted) {
        QList<MailEntity> chosen;
        for (const MailEntity &mail : shown) {
            if ((mail.*test)() == wanted)
                chosen << mail;
        }
        return chosen;
    };
    const bool isSpam = all(&MailEntity::isInSpam);
    const bool isTrash = all(&MailEntity::isInTrash);
    const bool isArchived = all(&MailEntity::isArchived);
    const bool isPinned = any(&MailEntity::isPinned);
    const bool hasUnread = any(&MailEntity::isUnread);
    std::optional<MailEntity> primary;
    for (const MailEntity &mail : shown) {
        if (mail.messageIdOf() == m_settings.primaryMessageId)
            primary = mail.copyMailWith({.threads = shown});
    }
    // Read and pin act on the last message from someone else, else the primary one.
    std::optional<MailEntity> markTarget = primary;
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        if (senderIsNotHost(*it)) {
            markTarget = *it;
            break;
        }
    }

    QPointer<MailDetailsScreen> self(this);
    const auto act = [self](std::function<QCoro::Task<>(MailActions &)> action, const char *what) {
        return [self, action, what] {
            if (!self || self->m_providers.isDisposed())
                return;
            MailActions actions(self->m_providers);
            startTask(action(actions), what);
        };
    };
    const auto tooltip = [self](const QString &label, ui::KeyList keys, QList<ui::KeyList> alternatives = {}) {
        ui::QuorinButtonTooltip options;
        options.tab = int(TabType::mail);
        ui::QuorinButtonTooltipItem item(std::move(keys), label);
        item.alternatives = std::move(alternatives);
        item.ignoreWhen = [self](const ui::KeyEventInfo &info) {
            return self && self->m_settings.shortcutGuard && self->m_settings.shortcutGuard(info);
        };
        options.items << item;
        return options;
    };
    const auto textTooltip = [](const QString &text) {
        ui::QuorinButtonTooltip options;
        options.tab = int(TabType::mail);
        options.title = text;
        return options;
    };
    using ui::LogicalKey;
    const ui::LogicalKey shift = LogicalKey::shift;
    const ui::LogicalKey control = LogicalKey::control;

    QList<ui::HeaderAction> leading;
    if (m_settings.tab != TabType::global) {
        ui::HeaderAction close;
        close.key = QStringLiteral("mail_detail_screen_close");
        close.icon = 59423;
        close.onTap = [self] {
            if (self && self->m_settings.onClose)
                self->m_settings.onClose();
        };
        close.options = tooltip(QStringLiteral("Close"), {LogicalKey::escape});
        leading << close;
        ui::HeaderAction divider;
        divider.separator = true;
        leading << divider;
    }
    if (!isSpam && !isTrash) {
        ui::HeaderAction read;
        const bool primaryUnread = primary && primary->isUnread();
        read.key = QStringLiteral("mail_detail_screen_read_") + (primary ? boolText(primaryUnread) : QStringLiteral("null"));
        read.icon = primaryUnread ? 59565 : 59462;
        const QList<MailEntity> unread = where(&MailEntity::isUnread, true);
        if (hasUnread)
            read.onTap = act([unread](MailActions &a) { return a.markMailsRead(unread); }, "marking a thread read");
        else if (markTarget)
            read.onTap = act([target = *markTarget](MailActions &a) { return a.markMailsUnread({target}); }, "marking a thread unread");
        if (primary)
            read.options = primaryUnread ? tooltip(QStringLiteral("Mark as read"), {shift, ui::characterKey(QLatin1Char('i'))})
                                         : tooltip(QStringLiteral("Mark as unread"), {shift, ui::characterKey(QLatin1Char('u'))});
        leading << read;

        ui::HeaderAction pin;
        pin.key = QStringLiteral("mail_detail_screen_pin_") + boolText(isPinned);
        pin.icon = 59537;
        if (isPinned)
            pin.iconColor = ui::ThemeColor(&ui::currentPrimaryColor);
        const QList<MailEntity> pinned = where(&MailEntity::isPinned, true);
        if (isPinned)
            pin.onTap = act([pinned](MailActions &a) { return a.unpinMails(pinned); }, "unpinning a thread");
        else if (markTarget)
            pin.onTap = act([target = *markTarget](MailActions &a) { return a.pinMails({target}); }, "pinning a thread");
        pin.options = tooltip(isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"), {control, ui::characterKey(QLatin1Char('p'))},
                              {{ui::characterKey(QLatin1Char('s'))}});
        leading << pin;
        if (!shown.isEmpty()) {
            ui::HeaderAction task;
            task.key = QString::fromLatin1(kCreateTaskButtonKey);
            task.icon = 59413;
            if (m_createTaskTipShown)
                task.backgroundColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.1);
            const MailEntity first = shown.first();
            QString taskTitle = primary ? primary->subject().value_or(QString()) : QString();
            if (taskTitle.isEmpty())
                taskTitle = QStringLiteral("(No Subject)");
            task.onTap = [self, first, taskTitle] {
                if (!self || self->m_providers.isDisposed())
                    return;
                MailTaskRequest request;
                request.mail = first;
                request.title = taskTitle;
                request.description = mailPreviewText(first);
                request.tab = self->m_settings.tab;
                request.fromDetails = true;
                openCreateTaskFromMail(self->m_providers, request);
            };
            task.options = tooltip(QStringLiteral("Create task"), {control, ui::characterKey(QLatin1Char('t'))});
            leading << task;
        }
        ui::HeaderAction divider;
        divider.separator = true;
        leading << divider;
    }
    if (!isTrash) {
        ui::HeaderAction archive;
        archive.key = QStringLiteral("mail_detail_screen_archive_") + boolText(isArchived);
        archive.icon = 59500;
        if (isArchived)
            archive.iconColor = ui::ThemeColor(&ui::currentPrimaryColor);
        if (isArchived)
            archive.onTap = act([shown](MailActions &a) { return a.unarchiveMails(shown); }, "unarchiving a thread");
        else
            archive.onTap = act([unarchived = where(&MailEntity::isArchived, false)](MailActions &a) { return a.archiveMails(unarchived); },
                                "archiving a thread");
        archive.options = isArchived ? textTooltip(QStringLiteral("Unarchive"))
                                     : tooltip(QStringLiteral("Archive"), {ui::characterKey(QLatin1Char('e'))});
        leading << archive;
    }
    {
        ui::HeaderAction remove;
        const bool forever = isSpam || isTrash;
        remove.key = QStringLiteral("mail_detail_screen_trash_spam_") + boolText(forever);
        remove.icon = 59594;
        if (forever)
            remove.onTap = act([shown](MailActions &a) { return a.deleteMailsForever(shown); }, "deleting a thread for ever");
        else
            remove.onTap = act([kept = where(&MailEntity::isInTrash, false)](MailActions &a) { return a.trashMails(kept); },
                               "moving a thread to the trash");
        remove.options = forever ? textTooltip(QStringLiteral("Delete forever"))
                                 : tooltip(QStringLiteral("Delete"), {shift, ui::characterKey(QLatin1Char('3'))},
                                           // Shift+3 reads as "#" where the layout puts it there.
                                           {{shift, ui::characterKey(QLatin1Char('#'))}, {control, LogicalKey::deleteKey},
                                            {control, LogicalKey::backspace}});
        leading << remove;
    }
    if (!(primary && primary->isSent())) {
        ui::HeaderAction spam;
        spam.key = QStringLiteral("mail_detail_screen_spam_") + boolText(isSpam);
        spam.icon = 59552;
        if (isSpam)
            spam.iconColor = ui::ThemeColor(&ui::currentPrimaryColor);
        if (isSpam)
            spam.onTap = act([spammed = where(&MailEntity::isInSpam, true)](MailActions &a) { return a.unspamMails(spammed); },
                             "marking a thread not spam");
        else
            spam.onTap = act([clean = where(&MailEntity::isInSpam, false)](MailActions &a) { return a.reportSpamMails(clean); },
                             "reporting a thread as spam");
        spam.options = isSpam ? textTooltip(QStringLiteral("Not spam"))
                              : tooltip(QStringLiteral("Report spam"), {shift, ui::characterKey(QLatin1Char('1'))},
                                        {{ui::characterKey(QLatin1Char('!'))}, {shift, ui::characterKey(QLatin1Char('!'))}});
        leading << spam;
    }
    if (isTrash) {
        ui::HeaderAction inbox;
        inbox.key = QStringLiteral("mail_detail_screen_trash_true");
        inbox.child = [] {
            return new ui::TextLabel(QStringLiteral("Move to Inbox"), [] { return ui::boldTextStyle(ui::labelLargeTextStyle()); },
                                     ui::ThemeColor(&ui::themeOnPrimaryColor));
        };
        inbox.backgroundColor = ui::ThemeColor(&ui::currentPrimaryColor);
        inbox.onTap = act([trashed = where(&MailEntity::isInTrash, true)](MailActions &a) { return a.untrashMails(trashed); },
                          "moving a thread to the inbox");
        leading << inbox;
    }

    ui::ScrollablePageSettings page;
    page.hideBackAction = true;
    page.leadingActions = leading;
    page.trailingActions = m_settings.openerActions;
    if (shown.isEmpty()) {
        page.sections << new QWidget;
    } else {
        QString subject = primary ? primary->subject().value_or(QString()) : QString();
        if (subject.isEmpty())
            subject = QStringLiteral("(No Subject)");
        auto *title = new ui::TextLabel(subject, [] { return ui::boldTextStyle(ui::themeTitleMediumStyle()); },
                                        ui::ThemeColor(&ui::themeOnSurfaceColor));
        title->setObjectName(QStringLiteral("mailDetailsSubject"));
        // The label paints from its own edge: the padding is its box's.
        auto *titleBox = new QWidget;
        auto *titleRow = new QHBoxLayout(titleBox);
        titleRow->setSpacing(0);
        ui::styleMargins(titleBox, titleRow, QMarginsF(16, 16, 16, 16));
        titleRow->addWidget(title);
        page.sections << titleBox;
        for (const MailEntity &message : shown) {
            const QString id = message.messageIdOf().value_or(QString());
            const bool expanded = m_expanded.value(id, id == m_settings.primaryMessageId);
            page.sections << buildCard(message, expanded);
        }
    }
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = new ui::ScrollablePage(std::move(page), this);
    m_column->addWidget(m_page);
}

QWidget *MailDetailsScreen::buildCard(const MailEntity &message, bool expanded)
{
    const QString id = message.messageIdOf().value_or(QString());
    auto *outer = new QWidget;
    // Never squeezed below its content: the column scrolls instead.
    outer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *outerColumn = new QVBoxLayout(outer);
    outerColumn->setContentsMargins(12, 4, 12, 8);
    auto *card = new CardBox(outer);
    card->setObjectName(QStringLiteral("mail_details_screen_expanded:") + id);
    outerColumn->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);

    QPointer<MailDetailsScreen> self(this);
    ui::QuorinButtonStyle headStyle;
    headStyle.cursor = Qt::PointingHandCursor;
    headStyle.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    auto *head = new ui::QuorinButton(headStyle, ui::QuorinButtonAnimationType::none, card);
    head->setObjectName(QStringLiteral("mailCardHeader_") + id);
    auto *headContent = new QWidget;
    auto *headRow = new QHBoxLayout(headContent);
    headRow->setContentsMargins(0, 0, 0, 0);
    const std::optional<MailUserEntity> sender = message.sender();
    auto *from = new ui::TextLabel(sender ? userText(*sender) : QString(), [] { return ui::boldTextStyle(ui::titleSmallTextStyle()); },
                                   ui::ThemeColor(&ui::themeOnSurfaceColor), headContent);
    from->setObjectName(QStringLiteral("mailCardFrom"));
    headRow->addWidget(from, 1);
    auto *date = new ui::TextLabel(message.relativeDateText(), [] { return ui::bodySmallTextStyle(); },
                                   ui::ThemeColor(&ui::secondaryTextColor), headContent);
    headRow->addWidget(date);
    head->setChild(headContent);
    head->onTap = [self, id, expanded] {
        if (!self)
            return;
        self->m_expanded.insert(id, !expanded);
        QMetaObject::invokeMethod(self, [self] {
            if (self)
                self->rebuild();
        }, Qt::QueuedConnection);
    };
    if (expanded) {
        auto *headLine = new QHBoxLayout;
        headLine->setContentsMargins(0, 0, 0, 0);
        headLine->addWidget(head, 1);
        headLine->addWidget(buildReplyMenu(message, card), 0, Qt::AlignTop);
        column->addLayout(headLine);
    } else {
        column->addWidget(head);
    }

    if (!expanded) {
        auto *snippet = new ui::TextLabel(mailPreviewText(message).simplified(), [] { return ui::bodyMediumTextStyle(); },
                                          ui::ThemeColor(&ui::secondaryTextColor), card);
        snippet->setMaxLines(1);
        column->addWidget(snippet);
        return outer;
    }
    QStringList to;
    for (const MailUserEntity &user : message.toRecipients())
        to << userText(user);
    if (!to.isEmpty())
        column->addWidget(new ui::TextLabel(QStringLiteral("To: ") + to.join(QStringLiteral(", ")), [] { return ui::bodySmallTextStyle(); },
                                            ui::ThemeColor(&ui::secondaryTextColor), card));
    column->addSpacing(8);
    if (const std::optional<QString> html = message.bodyHtml(); html && !html->trimmed().isEmpty()) {
        // A body shown before keeps its web view and page across rebuilds of the pane.
        QPointer<MailContentView> content = m_bodies.value(id);
        if (content && content->sourceHtml() == *html) {
            content->setParent(card);
        } else {
            MailContentView::Settings body;
            body.tab = m_settings.tab;
            body.message = message;
            body.fetchAttachments = [self](const QStringList &ids, const MailEntity &mail, std::function<void(MailAttachmentData)> done) {
                if (!self || self->m_providers.isDisposed())
                    return;
                const auto controller = self->m_providers.notifier(mailThreadListControllerProvider(self->m_settings.tab));
                startTask([](std::shared_ptr<MailThreadListController> thread, QStringList wanted, MailEntity of,
                             std::function<void(MailAttachmentData)> then) -> QCoro::Task<> {
                    auto fetching = thread->fetchMailAttachments(wanted, of);
                    then(co_await fetching);
                }(controller, ids, mail, std::move(done)), "fetching a mail's inline images");
            };
            content = new MailContentView(*html, std::move(body), card);
            m_bodies.insert(id, content);
        }
        column->addWidget(content);
        content->show();
    } else {
        auto *body = new ui::TextLabel(ui::TextSpan::plain(mailPreviewText(message)), [] { return ui::bodyLargeTextStyle(); },
                                       ui::ThemeColor(&ui::themeOnSurfaceColor), Qt::AlignLeft | Qt::AlignTop, card);
        body->setObjectName(QStringLiteral("mailCardBody"));
        column->addWidget(body);
    }
    const QList<MailFileEntity> files = message.attachments();
    for (const MailFileEntity &file : files) {
        if (!file.cid.isEmpty())
            continue;
        ui::QuorinButtonStyle chip;
        chip.padding = QMarginsF(10, 6, 10, 6);
        chip.borderRadius = 6;
        chip.backgroundColor = ui::ThemeColor(&ui::themeOutlineColor);
        chip.cursor = Qt::PointingHandCursor;
        chip.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        auto *button = new ui::QuorinButton(chip, ui::QuorinButtonAnimationType::scaleAndOpacity, card);
        const QString name = attachmentBaseName(file.name);
        button->setObjectName(QStringLiteral("mailAttachment_") + name);
        button->setChild(new ui::TextLabel(name, [] { return ui::labelLargeTextStyle(); }, ui::ThemeColor(&ui::themeOnSurfaceColor)));
        button->onTap = [self, message, file] {
            if (self)
                self->download(message, file);
        };
        column->addWidget(button, 0, Qt::AlignLeft);
    }
    column->addSpacing(12);
    column->addWidget(buildReplyRow(message, card));
    column->addSpacing(12);
    return outer;
}

QWidget *MailDetailsScreen::buildReplyMenu(const MailEntity &message, QWidget *parent)
{
    QPointer<MailDetailsScreen> self(this);
    ui::QuorinButtonTooltip options;
    options.tab = int(m_settings.tab);
    options.title = QStringLiteral("Mail actions");
    options.location = ui::QuorinButtonTooltipLocation::pointer;
    // The menu offers Reply All only for a mail with Cc addresses (the row's test is wider).
    QList<MailSendPopupType> types{MailSendPopupType::reply};
    if (!message.ccRecipients().isEmpty())
        types << MailSendPopupType::replyAll;
    types << MailSendPopupType::forward;
    for (const MailSendPopupType type : types) {
        const QChar key = type == MailSendPopupType::reply ? QLatin1Char('r') : type == MailSendPopupType::replyAll ? QLatin1Char('a') : QLatin1Char('f');
        ui::QuorinButtonTooltipItem item({ui::characterKey(key)}, mailSendPopupCaption(type));
        item.menuLabel = mailSendPopupCaption(type);
        item.action = [self, type, message] {
            if (self)
                self->answer(type, message);
            return true;
        };
        item.ignoreWhen = [self](const ui::KeyEventInfo &info) {
            return self && self->m_settings.shortcutGuard && self->m_settings.shortcutGuard(info);
        };
        options.items << item;
    }
    ui::QuorinButtonStyle style;
    style.width = 32;
    style.height = 32;
    style.borderRadius = 6;
    style.hoverColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.1);
    style.cursor = Qt::PointingHandCursor;
    auto *anchor = new ui::PopupAnchor(new ui::IconView(59492, 16, ui::ThemeColor(&ui::themeOnSurfaceColor)), ui::PopupMenuLocation::bottom,
                                       style, ui::ContextMenuActionType::tap, parent);
    anchor->setObjectName(QStringLiteral("mailCardReplyMenu_") + message.messageIdOf().value_or(QString()));
    anchor->width = 128;
    anchor->offset = QPointF(0, 6);
    anchor->options = options;
    anchor->build();
    return anchor;
}

QWidget *MailDetailsScreen::buildReplyRow(const MailEntity &message, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("mailCardReplyRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(int(ui::px(12)));
    QPointer<MailDetailsScreen> self(this);
    // The row offers Reply All for more than one To address or any Cc address.
    QList<MailSendPopupType> types{MailSendPopupType::reply};
    if (message.toRecipients().size() > 1 || !message.ccRecipients().isEmpty())
        types << MailSendPopupType::replyAll;
    types << MailSendPopupType::forward;
    for (const MailSendPopupType type : types) {
        ui::QuorinButtonStyle style;
        style.padding = QMarginsF(12, 6, 14, 6);
        style.borderRadius = 6;
        style.backgroundColor = ui::ThemeColor(&ui::themeOutlineColor);
        style.cursor = Qt::PointingHandCursor;
        auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity, row);
        button->setObjectName(QStringLiteral("mailCardReply_") + enumName(type));
        auto *face = new QWidget;
        auto *faceRow = new QHBoxLayout(face);
        faceRow->setContentsMargins(0, 0, 0, 0);
        faceRow->setSpacing(int(ui::px(6)));
        const char32_t glyph = type == MailSendPopupType::reply ? kReplyGlyph : type == MailSendPopupType::replyAll ? kReplyAllGlyph : kForwardGlyph;
        faceRow->addWidget(new ui::IconView(glyph, 16, ui::ThemeColor(&ui::themeOnSurfaceColor), face));
        faceRow->addWidget(new ui::TextLabel(mailSendPopupCaption(type), [] { return ui::titleSmallTextStyle(); },
                                             ui::ThemeColor(&ui::themeOutlineVariantColor), face));
        button->setChild(face);
        button->onTap = [self, type, message] {
            if (self)
                self->answer(type, message);
        };
        line->addWidget(button);
    }
    line->addStretch();
    return row;
}

void MailDetailsScreen::download(const MailEntity &message, const MailFileEntity &file)
{
    if (m_providers.isDisposed())
        return;
    const auto thread = m_providers.notifier(mailThreadListControllerProvider(m_settings.tab));
    const QString name = attachmentBaseName(file.name);
    QPointer<MailDetailsScreen> self(this);
    const std::weak_ptr<NoticeController> notices = m_providers.notifierIfExists(noticeProvider);
    const auto report = [notices](const QString &text) {
        if (const auto controller = notices.lock(); controller && controller->mounted())
            controller->show(Notice{text, {}});
    };
    startTask([](std::shared_ptr<MailThreadListController> controller, MailEntity mail, MailFileEntity wanted, QString shownName,
                 QPointer<MailDetailsScreen> screen, std::function<void(const QString &)> say) -> QCoro::Task<> {
        // A file the mail carries itself needs no fetch.
        std::optional<QByteArray> bytes = wanted.data;
        if (!bytes) {
            auto fetching = controller->fetchMailAttachments({wanted.id}, mail);
            const MailAttachmentData data = co_await fetching;
            bytes = data.value(wanted.id);
        }
        if (!bytes) {
            say(shownName + QStringLiteral(" could not be downloaded"));
            co_return;
        }
        if (!screen)
            co_return;
        // The user picks the file; the dialog asks before it replaces one.
        const QString path = QFileDialog::getSaveFileName(screen, QStringLiteral("Save attachment"), shownName);
        if (path.isEmpty())
            co_return;
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() || !out.commit()) {
            say(shownName + QStringLiteral(" could not be saved"));
            co_return;
        }
        say(QStringLiteral("Downloaded ") + QFileInfo(path).fileName());
    }(thread, message, file, name, self, report), "downloading a mail attachment");
}

} // namespace quorin::mail_ui
