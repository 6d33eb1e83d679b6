#include "app/features/preferences/ui/inbox_filter_pages.h"

#include "app/core/analytics/analytics.h"
#include "app/core/start_task.h"
#include "app/features/preferences/application/setting_captions.h"
#include "app/ui/app_icons.h"
#include "app/ui/dialogs.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace quorin::preferences {

namespace {

constexpr char32_t kLabelCheckGlyph = 59414;

const QString kMailTypes = QStringLiteral("mail_inbox_filter_types");
const QString kMailLabelIds = QStringLiteral("mail_inbox_filter_label_ids");
const QString kDmLevels = QStringLiteral("message_dm_inbox_filter_types");
const QString kChannelLevels = QStringLiteral("message_channel_inbox_filter_types");

QString entryOf(const QJsonObject &user, const QString &field, const QString &key, const QString &fallback)
{
    const QJsonValue value = user.value(field).toObject().value(key);
    return value.isString() ? value.toString() : fallback;
}

QList<SettingsLabel> offeredLabelsOf(const PreferenceHooks &hooks, const QString &email)
{
    return offeredFilterLabels(hooks.mailLabels ? hooks.mailLabels(email) : QList<SettingsLabel>{});
}

// The 16-pixel box of one label: filled with the primary colour and checked when chosen.
class LabelCheckBox : public QWidget {
public:
    explicit LabelCheckBox(std::function<bool()> chosen) : m_chosen(std::move(chosen))
    {
        setObjectName(QStringLiteral("checkBox"));
        ui::onStyleChanged(this, [this] { setFixedSize(ui::ipx(16), ui::ipx(16)); });
    }
    bool isChecked() const { return m_chosen(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = ui::px(4);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::currentPrimaryColor());
            painter.drawRoundedRect(box, radius, radius);
            ui::paintIcon(painter, QRectF(rect()), kLabelCheckGlyph, 12, ui::themeOnPrimaryColor());
        } else {
            painter.setPen(QPen(ui::themeOutlineColor(), ui::px(1)));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, radius, radius);
        }
    }

private:
    std::function<bool()> m_chosen;
};

} // namespace

QString mailInboxFilterOf(const QJsonObject &user, const QString &email)
{
    return entryOf(user, kMailTypes, email, QStringLiteral("all"));
}

QStringList mailInboxFilterLabelIdsOf(const QJsonObject &user, const QString &email)
{
    QStringList ids;
    for (const QJsonValue &id : user.value(kMailLabelIds).toObject().value(email).toArray())
        ids << id.toString();
    return ids;
}

QString chatDmInboxFilterOf(const QJsonObject &user, const QString &teamKey)
{
    return entryOf(user, kDmLevels, teamKey, QStringLiteral("all"));
}

QString chatChannelInboxFilterOf(const QJsonObject &user, const QString &teamKey)
{
    return entryOf(user, kChannelLevels, teamKey, QStringLiteral("mentions"));
}

MailInboxFilterAccountPage::MailInboxFilterAccountPage(std::shared_ptr<PreferenceHooks> hooks, SettingsAccount account,
                                                       QWidget *parent)
    : SettingsPage(std::move(hooks), account.email, InDialog{}, parent), m_account(std::move(account))
{
    setObjectName(QStringLiteral("inboxFilter:") + m_account.email);
    start(true);
}

void MailInboxFilterAccountPage::setMailInboxFilterType(const QString &type)
{
    const std::optional<QJsonObject> prefs = hooks().localPrefs ? hooks().localPrefs() : std::nullopt;
    const int position = accountPosition(accountsIn(prefs.value_or(QJsonObject()), QStringLiteral("mail_o_auths")),
                                    [&](const SettingsAccount &other) { return other.email == m_account.email; });
    startTask(trackEvent(QStringLiteral("inbox_filter_gmail"), {{QStringLiteral("account"), QString::number(position)},
                                                                 {QStringLiteral("option"), mailFilterCaption(type)}}),
              "logging a mail inbox filter");
    // The chosen labels stay, so choosing the labels again brings them back.
    if (hooks().updateUser && hooks().user)
        hooks().updateUser(withMapEntry(hooks().user(), kMailTypes, m_account.email, type));
}

void MailInboxFilterAccountPage::toggleInboxFilterLabel(const SettingsLabel &label)
{
    if (label.id.isEmpty() || !hooks().updateUser || !hooks().user)
        return;
    const QJsonObject user = hooks().user();
    QStringList ids = mailInboxFilterLabelIdsOf(user, m_account.email);
    if (ids.contains(label.id))
        ids.removeAll(label.id);
    else
        ids.append(label.id);
    hooks().updateUser(withMapEntry(user, kMailLabelIds, m_account.email, QJsonArray::fromStringList(ids)));
}

void MailInboxFilterAccountPage::build(QVBoxLayout *column)
{
    const QJsonObject user = hooks().user ? hooks().user() : QJsonObject();
    const QString current = mailInboxFilterOf(user, m_account.email);
    const QList<SettingsLabel> offered = offeredLabelsOf(hooks(), m_account.email);
    column->addWidget(settingsHeading(QStringLiteral("Inbox Filter")));
    column->addWidget(settingsNote(QStringLiteral("Use Inbox Filter to control which mails appear in your Inbox.")));

    QPointer<MailInboxFilterAccountPage> self(this);
    DropdownSettings mails;
    mails.caption = mailFilterCaption(current);
    mails.values = {QStringLiteral("none")};
    if (!offered.isEmpty())
        mails.values << QStringLiteral("withSpecificLables");
    mails.values << QStringLiteral("all");
    mails.current = current;
    mails.captionOf = [](const QVariant &value) { return mailFilterCaption(value.toString()); };
    mails.onChosen = [self](const QVariant &value) {
        if (self)
            self->setMailInboxFilterType(value.toString());
    };
    column->addWidget(settingsRow(QStringLiteral("Mails"), settingsDropdown(mails)));

    if (current != u"withSpecificLables")
        return;
    const QStringList chosen = mailInboxFilterLabelIdsOf(user, m_account.email);
    QStringList names;
    for (const SettingsLabel &label : offered) {
        if (chosen.contains(label.id))
            names << label.name;
    }
    DropdownSettings labels;
    labels.caption = names.isEmpty() ? QStringLiteral("None") : names.join(u',');
    labels.face = [caption = labels.caption] {
        auto *face = new ui::TextLabel(caption, [] { return ui::bodySmallTextStyle(); }, ui::ThemeColor(&ui::themeOnSurfaceColor));
        face->setObjectName(QStringLiteral("dropdownCaption"));
        face->setMaxLines(2);
        return face;
    };
    labels.popupHeight = std::clamp(40.0 * double(offered.size()), 40.0, 230.0);
    std::shared_ptr<PreferenceHooks> shared = sharedHooks();
    const SettingsAccount account = m_account;
    labels.content = [shared, account, self]() -> QWidget * {
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("labelSelectorScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(new MailLabelSelector(shared, account, [self](const SettingsLabel &label) {
            if (self)
                self->toggleInboxFilterLabel(label);
        }));
        return scroll;
    };
    column->addWidget(settingsRow(QStringLiteral("Labels"), settingsDropdown(labels)));
}

MailLabelSelector::MailLabelSelector(std::shared_ptr<PreferenceHooks> hooks, SettingsAccount account,
                                     std::function<void(const SettingsLabel &)> onToggle, QWidget *parent)
    : QWidget(parent), m_hooks(std::move(hooks)), m_account(std::move(account))
{
    setObjectName(QStringLiteral("mailLabelSelector"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<MailLabelSelector> self(this);
    for (const SettingsLabel &label : offeredLabelsOf(*m_hooks, m_account.email)) {
        ui::QuorinButtonStyle style;
        style.width = 180;
        style.height = 40;
        style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        style.cursor = Qt::PointingHandCursor;
        auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::opacity);
        button->setObjectName(QStringLiteral("label:") + label.id);
        auto *face = new QWidget;
        auto *line = new QHBoxLayout(face);
        ui::styleMargins(face, line, QMarginsF(12, 0, 12, 0));
        ui::styleSpacing(face, line, 8);
        const QString id = label.id;
        line->addWidget(new LabelCheckBox([self, id] { return self && self->isChosen(id); }));
        auto *name = new ui::TextLabel(label.name, [] { return ui::bodyMediumTextStyle(); }, ui::ThemeColor(&ui::themeOnSurfaceColor));
        name->setMaxLines(2);
        line->addWidget(name, 1);
        button->setChild(face);
        button->onTap = [onToggle, label] { onToggle(label); };
        column->addWidget(button);
    }
    column->addStretch(1);
    // The list stays open while its choices change: the boxes follow the stored record.
    if (m_hooks->watch) {
        m_watch = m_hooks->watch([self] {
            if (!self)
                return;
            for (QWidget *box : self->findChildren<QWidget *>(QStringLiteral("checkBox")))
                box->update();
        });
    }
}

bool MailLabelSelector::isChosen(const QString &labelId) const
{
    const QJsonObject user = m_hooks->user ? m_hooks->user() : QJsonObject();
    return mailInboxFilterLabelIdsOf(user, m_account.email).contains(labelId);
}

ChatInboxFilterTeamPage::ChatInboxFilterTeamPage(std::shared_ptr<PreferenceHooks> hooks, SettingsAccount account, QWidget *parent)
    : SettingsPage(std::move(hooks), account.teamName, InDialog{}, parent), m_account(std::move(account))
{
    setObjectName(QStringLiteral("inboxFilter:") + m_account.teamId + m_account.email);
    start();
}

void ChatInboxFilterTeamPage::store(const QString &field, const QString &event, const QString &level)
{
    const std::optional<QJsonObject> prefs = hooks().localPrefs ? hooks().localPrefs() : std::nullopt;
    const int position = accountPosition(accountsIn(prefs.value_or(QJsonObject()), QStringLiteral("messenger_o_auths")),
                                    [&](const SettingsAccount &other) { return other.teamId == m_account.teamId; });
    startTask(trackEvent(event, {{QStringLiteral("account"), QString::number(position)},
                                 {QStringLiteral("option"), levelFilterCaption(level)}}),
              "logging a chat inbox filter");
    if (hooks().updateUser && hooks().user)
        hooks().updateUser(withMapEntry(hooks().user(), field, m_account.teamId + m_account.email, level));
}

void ChatInboxFilterTeamPage::setChatDmInboxFilter(const QString &level)
{
    store(kDmLevels, QStringLiteral("inbox_filter_slack_dm"), level);
}

void ChatInboxFilterTeamPage::setChatChannelInboxFilter(const QString &level)
{
    store(kChannelLevels, QStringLiteral("inbox_filter_slack_channel"), level);
}

void ChatInboxFilterTeamPage::build(QVBoxLayout *column)
{
    const QJsonObject user = hooks().user ? hooks().user() : QJsonObject();
    const QString key = m_account.teamId + m_account.email;
    column->addWidget(settingsHeading(QStringLiteral("Inbox Filter")));
    column->addWidget(settingsNote(QStringLiteral("Use Inbox Filter to control which messages appear in your Inbox.")));
    QPointer<ChatInboxFilterTeamPage> self(this);
    const QString dm = chatDmInboxFilterOf(user, key);
    const QString channel = chatChannelInboxFilterOf(user, key);
    for (const bool direct : {true, false}) {
        DropdownSettings row;
        const QString current = direct ? dm : channel;
        row.caption = levelFilterCaption(current);
        // Channels take mentions at most; a stored "all" still shows as it is.
        row.values = {QStringLiteral("none"), QStringLiteral("mentions")};
        if (direct)
            row.values << QStringLiteral("all");
        row.current = current;
        row.captionOf = [](const QVariant &value) { return levelFilterCaption(value.toString()); };
        row.onChosen = [self, direct](const QVariant &value) {
            if (!self)
                return;
            if (direct)
                self->setChatDmInboxFilter(value.toString());
            else
                self->setChatChannelInboxFilter(value.toString());
        };
        column->addWidget(settingsRow(direct ? QStringLiteral("Direct messages") : QStringLiteral("Channels"), settingsDropdown(row)));
    }
}

void showInboxFilterDialog(std::shared_ptr<PreferenceHooks> hooks, const QString &kind, const SettingsAccount &account)
{
    ui::AppDialogOptions options;
    options.size = QSizeF(460, 420);
    ui::showAppDialog(
        [hooks, kind, account]() -> QWidget * {
            if (kind == u"chat")
                return new ChatInboxFilterTeamPage(hooks, account);
            return new MailInboxFilterAccountPage(hooks, account);
        },
        options);
}

} // namespace quorin::preferences
