#include "app/features/preferences/ui/mail_settings_page.h"

#include "app/core/named_timers.h"
#include "app/features/preferences/application/mail_signatures.h"
#include "app/features/preferences/application/preference_hooks.h"
#include "app/features/preferences/ui/option_rows.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QVBoxLayout>

#include <algorithm>

namespace quorin::preferences {

namespace {

QString contentThemeCaption(const QVariant &value)
{
    if (value.toString() == u"light")
        return QStringLiteral("Light");
    if (value.toString() == u"dark")
        return QStringLiteral("Dark");
    return QStringLiteral("Follow Quorin theme");
}

QString signatureCaption(const QVariant &value)
{
    return value.isNull() || value.toLongLong() < 0 ? QStringLiteral("None") : signatureLabel(value.toLongLong());
}

constexpr auto kEditQuiet = std::chrono::milliseconds(250);

} // namespace

MailSettingsPage::MailSettingsPage(std::shared_ptr<PreferenceHooks> hooks, bool singlePane, QWidget *parent)
    : SettingsPage(std::move(hooks), QStringLiteral("Mail"), singlePane, parent)
{
    start();
}

MailSettingsPage::~MailSettingsPage()
{
    // Closing the window right after typing keeps what was typed.
    writePendingEdit();
}

QJsonObject MailSettingsPage::shownState() const
{
    const QJsonObject user = hooks().user ? hooks().user() : QJsonObject();
    const QJsonObject prefs = hooks().localPrefs ? hooks().localPrefs().value_or(QJsonObject()) : QJsonObject();
    QJsonArray accounts;
    for (const SettingsAccount &account : accountsIn(prefs, QStringLiteral("mail_o_auths")))
        accounts.append(account.email);
    QJsonArray numbers;
    for (const MailSignature &signature : mailSignaturesOf(user))
        numbers.append(signature.number);
    QJsonObject shown;
    for (const QString &key : {QStringLiteral("mail_content_theme_type"), QStringLiteral("mail_colors"), QStringLiteral("default_signatures")})
        shown.insert(key, user.value(key));
    shown.insert(QStringLiteral("accounts"), accounts);
    shown.insert(QStringLiteral("signatures"), numbers);
    return shown;
}

bool MailSettingsPage::showsChangeOfRecords() const
{
    return shownState() != m_shown;
}

bool MailSettingsPage::eventFilter(QObject *watched, QEvent *event)
{
    // The signature list opens as wide as its button, which is as wide as the page.
    if (watched == m_selector && event->type() == QEvent::Resize) {
        if (auto *anchor = qobject_cast<ui::PopupAnchor *>(m_selector.data()))
            anchor->width = anchor->QWidget::width() / ui::px(1);
    }
    return SettingsPage::eventFilter(watched, event);
}

void MailSettingsPage::build(QVBoxLayout *column)
{
    m_shown = shownState();
    const QJsonObject user = hooks().user ? hooks().user() : QJsonObject();
    const QJsonObject prefs = hooks().localPrefs ? hooks().localPrefs().value_or(QJsonObject()) : QJsonObject();
    std::shared_ptr<PreferenceHooks> shared = sharedHooks();

    column->addWidget(settingsHeading(QStringLiteral("Appearance")));
    column->addWidget(userChoiceRow(*this, {QStringLiteral("Email content theme"), QStringLiteral("mail_content_theme_type"),
                                            {QStringLiteral("followQuorinTheme"), QStringLiteral("light"), QStringLiteral("dark")},
                                            QStringLiteral("followQuorinTheme"), contentThemeCaption, QString()}));

    const QList<SettingsAccount> accounts = accountsIn(prefs, QStringLiteral("mail_o_auths"));
    column->addWidget(settingsHeading(QStringLiteral("Account color")));
    for (const SettingsAccount &account : accounts)
        column->addWidget(accountColorRow(*this, account.email));

    addSignatureLists(column, user);

    const QList<MailSignature> signatures = mailSignaturesOf(user);
    column->addWidget(settingsHeading(QStringLiteral("Default signature")));
    for (const SettingsAccount &account : accounts) {
        const std::optional<MailSignature> chosen = defaultSignatureOf(user, account.email);
        DropdownSettings field;
        field.values.append(qint64(-1));
        for (const MailSignature &signature : signatures)
            field.values.append(signature.number);
        field.current = chosen ? chosen->number : qint64(-1);
        field.caption = signatureCaption(*field.current);
        field.captionOf = signatureCaption;
        const QString email = account.email;
        field.onChosen = [shared, email](const QVariant &value) {
            const QJsonObject now = shared->user ? shared->user() : QJsonObject();
            QJsonObject map = now.value(QStringLiteral("default_signatures")).toObject();
            if (value.toLongLong() < 0)
                map.remove(email);
            else
                map.insert(email, value.toLongLong());
            if (shared->updateUser)
                shared->updateUser(QJsonObject{{QStringLiteral("default_signatures"), map}});
        };
        QWidget *row = settingsRow(account.email, settingsDropdown(field));
        row->setObjectName(QStringLiteral("defaultSignature:") + account.email);
        column->addWidget(row);
    }
}

void MailSettingsPage::addSignatureLists(QVBoxLayout *column, const QJsonObject &user)
{
    const QList<MailSignature> signatures = mailSignaturesOf(user);
    // A signature removed elsewhere (another device) takes its editor with it.
    if (m_selected && std::none_of(signatures.begin(), signatures.end(),
                                   [this](const MailSignature &signature) { return signature.number == *m_selected; }))
        m_selected.reset();

    column->addWidget(settingsHeading(QStringLiteral("Signature Lists")));
    constexpr qint64 kCreate = -1;
    DropdownSettings field;
    field.width = std::nullopt;
    for (const MailSignature &signature : signatures)
        field.values.append(signature.number);
    field.values.append(kCreate);
    field.current = m_selected.value_or(kCreate);
    field.caption = m_selected ? signatureLabel(*m_selected) : QStringLiteral("Select signature");
    field.captionOf = [](const QVariant &value) {
        return value.toLongLong() == kCreate ? QStringLiteral("+ Create new") : signatureLabel(value.toLongLong());
    };
    QPointer<MailSettingsPage> self(this);
    field.onChosen = [self](const QVariant &value) {
        if (!self)
            return;
        if (value.toLongLong() == kCreate)
            self->createSignature();
        else
            self->select(value.toLongLong());
    };
    ui::PopupAnchor *selector = settingsDropdown(field);
    selector->setObjectName(QStringLiteral("signatureSelector"));
    // As wide as the page, as high as its button: the editor below must not squeeze it.
    selector->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    selector->installEventFilter(this);
    m_selector = selector;
    column->addWidget(selector);

    if (!m_selected || m_editorNumber != *m_selected) {
        writePendingEdit();
        delete m_editor.data();
        m_editorNumber = -1;
    }
    if (!m_selected)
        return;
    if (!m_editor && hooks().makeSignatureEditor) {
        QString html;
        for (const MailSignature &signature : signatures) {
            if (signature.number == *m_selected)
                html = signature.html;
        }
        const qint64 number = *m_selected;
        m_editor = qobject_cast<QWidget *>(hooks().makeSignatureEditor(this, html, [self, number](QString changed) {
            if (self)
                self->editSignature(number, changed);
        }));
        m_editorNumber = number;
        if (m_editor)
            m_editor->setObjectName(QStringLiteral("signatureEditor"));
    }
    if (m_editor) {
        column->addWidget(m_editor);
        m_editor->show();
    }

    ui::QuorinButtonStyle style;
    style.height = 32;
    style.padding = QMarginsF(12, 0, 12, 0);
    style.borderRadius = 6;
    style.backgroundColor = ui::ThemeColor(&ui::surfaceVariantColor);
    style.cursor = Qt::PointingHandCursor;
    auto *remove = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity);
    remove->setObjectName(QStringLiteral("deleteSignature"));
    remove->setChild(new ui::TextLabel(QStringLiteral("Delete Signature"), [] { return ui::labelLargeTextStyle(); },
                                       ui::ThemeColor(&ui::themeOnSurfaceColor)));
    remove->onTap = [self] {
        if (self)
            self->deleteSelectedSignature();
    };
    column->addWidget(remove, 0, Qt::AlignRight);
}

void MailSettingsPage::createSignature()
{
    if (!hooks().updateUser)
        return;
    const QJsonObject user = hooks().user ? hooks().user() : QJsonObject();
    const qint64 number = nextSignatureNumber(user);
    hooks().updateUser(withNewSignature(user, number));
    select(number);
}

void MailSettingsPage::deleteSelectedSignature()
{
    if (!m_selected || !hooks().updateUser)
        return;
    // An edit still waiting would bring the signature back.
    named::cancel(QString::fromLatin1(kSignatureEditTag));
    m_pendingEdit.reset();
    const QJsonObject user = hooks().user ? hooks().user() : QJsonObject();
    hooks().updateUser(withoutSignature(user, *m_selected));
    select(std::nullopt);
}

void MailSettingsPage::select(std::optional<qint64> number)
{
    m_selected = number;
    scheduleRebuild();
}

void MailSettingsPage::editSignature(qint64 number, const QString &html)
{
    m_pendingEdit = std::pair{number, html};
    QPointer<MailSettingsPage> self(this);
    named::debounce(QString::fromLatin1(kSignatureEditTag), kEditQuiet, this, [self] {
        if (self)
            self->writePendingEdit();
    });
}

void MailSettingsPage::writePendingEdit()
{
    if (!m_pendingEdit)
        return;
    const auto [number, html] = *m_pendingEdit;
    m_pendingEdit.reset();
    if (!hooks().updateUser || !hooks().user)
        return;
    const QJsonObject fields = withSignatureText(hooks().user(), number, html);
    if (!fields.isEmpty())
        hooks().updateUser(fields);
}

} // namespace quorin::preferences
