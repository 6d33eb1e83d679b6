#include "app/features/mail/ui/tab/mail_tab_prefs.h"

#include <QTimer>

namespace quorin::mail_ui {

const state::Provider<std::shared_ptr<MailTabPrefs>> mailTabPrefsProvider{
    QStringLiteral("mailTabPrefsProvider"), [](state::Ref &) { return std::make_shared<MailTabPrefs>(); }};

QHash<QString, QString> mailAccountColors(const std::shared_ptr<MailTabPrefs> &prefs)
{
    return prefs && prefs->accountColors ? prefs->accountColors() : QHash<QString, QString>{};
}

std::shared_ptr<void> listenMailAccountColors(const std::shared_ptr<MailTabPrefs> &prefs, std::function<void()> changed)
{
    return prefs && prefs->listenAccountColors ? prefs->listenAccountColors(std::move(changed)) : nullptr;
}

PaneWidthSave::PaneWidthSave(QObject *owner, std::function<void(double)> store)
    : m_timer(new QTimer(owner)), m_store(std::move(store))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(100);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] {
        if (m_store)
            m_store(m_width);
    });
}

void PaneWidthSave::changed(double width)
{
    m_width = width;
    m_timer->start();
}

} // namespace quorin::mail_ui
