#include "app/features/preferences/module/preferences_module.h"

#include "app/core/flags/preference_window_flag.h"
#include "app/core/start_task.h"
#include "app/features/inbox/application/inbox_list_controller.h"
#include "app/features/preferences/application/preference_hooks.h"
#include "app/features/preferences/application/time_zone_entries.h"
#include "app/features/mail/ui/compose/html_editor.h"
#include "app/features/mail/ui/compose/html_editor_scripts.h"
#include "app/features/mail/ui/compose/html_editor_toolbar.h"
#include "app/features/preferences/ui/preference_window.h"
#include "app/ui/app_theme.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/url_launcher.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace quorin {

namespace {

void installOpener(startup::AppStart &start)
{
    preferences::setPreferenceUrlLauncher(
        start.plugins.plugin<engine::UrlLauncher>(QString::fromLatin1(engine::kUrlLauncherPluginName)));
    const std::function<startup::AppContainer *()> current = start.currentContainer;
    setPreferenceWindowOpener([current](const std::optional<QString> &page) {
        startup::AppContainer *container = current ? current() : nullptr;
        if (!container || container->isDisposed() || !ui::UiGlobals::rootHost())
            return;
        std::optional<preferences::PreferenceScreenType> initial;
        if (page)
            initial = preferences::preferenceScreenFromName(*page);
        preferences::openPreferenceWindow(container->providers(), initial);
    });
    // The zone rules the time-zone picker lists are read once, off the first frame.
    QTimer::singleShot(0, start.owner, [] { preferences::loadTimeZoneDatabase(); });
}

// The Mail page's signature editor: the compose window's editor and toolbar in a rounded
// box, the editor above a divider and the toolbar below it.
class SignatureEditorBox final : public QWidget {
public:
    SignatureEditorBox(QWidget *parent, const QString &html, std::function<void(QString)> onChange) : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        QPointer<SignatureEditorBox> self(this);
        mail_ui::HtmlEditorCallbacks callbacks;
        callbacks.onChangeContent = [onChange = std::move(onChange)](const QString &changed) {
            if (onChange)
                onChange(changed);
        };
        callbacks.onFormat = [self](const mail_ui::EditorFormatState &state) {
            if (self && self->m_toolbar)
                self->m_toolbar->applyFormatSettings(state);
        };
        callbacks.onMouseDown = [self] {
            if (self && self->m_toolbar)
                self->m_toolbar->closeMenu();
        };
        m_editor = new mail_ui::HtmlEditor(QStringLiteral("Write your message here..."), std::move(callbacks), this);
        column->addWidget(m_editor);
        m_divider = new QWidget(this);
        m_divider->setAutoFillBackground(true);
        column->addWidget(m_divider);
        // Signatures take no attachments: the toolbar shows no attach button.
        m_toolbar = new mail_ui::HtmlEditorToolbar(m_editor, {}, this);
        column->addWidget(m_toolbar, 1);
        ui::onStyleChanged(this, [this, column] {
            setFixedHeight(ui::ipx(200));
            m_editor->setFixedHeight(ui::ipx(112));
            m_divider->setFixedHeight(std::max(1, ui::ipx(1)));
            QPalette palette = m_divider->palette();
            palette.setColor(QPalette::Window, ui::themeOutlineVariantColor());
            m_divider->setPalette(palette);
            column->setContentsMargins(0, ui::ipx(4), 0, ui::ipx(4));
            column->setSpacing(0);
            column->setStretch(2, 1);
            update();
        });
        m_editor->setInitialText(html);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::px(8), ui::px(8));
        painter.setPen(QPen(ui::themeOutlineVariantColor(), 1));
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawPath(box);
    }

private:
    mail_ui::HtmlEditor *m_editor = nullptr;
    QWidget *m_divider = nullptr;
    mail_ui::HtmlEditorToolbar *m_toolbar = nullptr;
};

} // namespace

startup::AppModule preferencesModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("preferences");
    module.plugins << QString::fromLatin1(engine::kUrlLauncherPluginName);
    module.onStart.push_back(installOpener);
    // The Integrations page loads the inbox again once a mail or chat account came or went.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        const std::shared_ptr<preferences::PreferenceHooks> hooks = container.read(preferences::preferenceHooksProvider);
        state::ProviderContainer *providers = &container;
        hooks->reloadInbox = [providers]() -> QCoro::Task<> {
            if (providers->isDisposed())
                co_return;
            const std::shared_ptr<inbox::InboxListController> inbox = providers->notifier(inbox::inboxListControllerProvider);
            if (!inbox)
                co_return;
            auto loading = inbox->load();
            co_await loading;
        };
        hooks->makeSignatureEditor = [](QObject *parent, QString html, std::function<void(QString)> onChange) -> QObject * {
            return new SignatureEditorBox(qobject_cast<QWidget *>(parent), html, std::move(onChange));
        };
        return container.listen(preferences::preferenceHooksProvider, [](const auto *, const auto &) {});
    });
    return module;
}

} // namespace quorin
