#include "app/features/auth/ui/email_confirmation_screen.h"

#include "app/core/start_task.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/ui/app_lifecycle_watcher.h"
#include "app/ui/app_theme.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace quorin {

EmailConfirmationScreen::EmailConfirmationScreen(QString email, QString password,
                                                 std::shared_ptr<AuthController> controller, QWidget *parent)
    : QWidget(parent), m_email(std::move(email)), m_password(std::move(password)), m_controller(std::move(controller))
{
    setObjectName(QStringLiteral("emailConfirmationScreen"));
    setAutoFillBackground(true);
    // The filled background and any text without its own colour follow the theme.
    ui::onStyleChanged(this, [this] {
        setPalette(ui::themePalette(ui::themeOutlineVariantColor(), ui::schemeBackgroundColor()));
    });
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addStretch();
    auto *spinner = new ui::LoadingSpinner(40, std::nullopt, this);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    ui::addStyledSpacing(this, layout, 24);
    auto *text = new QLabel(QStringLiteral("Waiting for confirmation email"), this);
    text->setObjectName(QStringLiteral("waitingText"));
    ui::onStyleChanged(text, [text] {
        text->setFont(ui::bodyLargeTextStyle().font());
        text->setStyleSheet(QStringLiteral("color: %1;").arg(ui::themeOutlineVariantColor().name(QColor::HexArgb)));
    });
    layout->addWidget(text, 0, Qt::AlignHCenter);
    ui::addStyledSpacing(this, layout, 24);

    ui::QuorinButtonStyle style;
    style.width = 360;
    style.height = 48;
    style.borderRadius = 12;
    style.backgroundColor = ui::ThemeColor(&ui::themeSecondaryColor);
    style.cursor = Qt::PointingHandCursor;
    m_return = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity, this);
    m_return->setObjectName(QStringLiteral("return"));
    ui::styleFixedSize(m_return, 360, 48);
    auto *label = new QLabel(QStringLiteral("Return to login options"));
    label->setAlignment(Qt::AlignCenter);
    ui::onStyleChanged(label, [label] {
        label->setFont(ui::labelLargeTextStyle().font());
        label->setStyleSheet(QStringLiteral("color: %1;").arg(ui::themeOnSecondaryColor().name(QColor::HexArgb)));
    });
    m_return->setChild(label);
    m_return->onTap = [this] {
        forgetPassword();
        if (onReturn)
            onReturn();
    };
    layout->addWidget(m_return, 0, Qt::AlignHCenter);
    layout->addStretch();

    m_lifecycle = new ui::AppLifecycleWatcher(
        [guard = QPointer<EmailConfirmationScreen>(this)](bool isActive, bool isInitial) {
            if (!isActive || isInitial)
                return;
            // After the next frame, so the window is back before the request starts.
            QTimer::singleShot(0, guard.data(), [guard] {
                if (!guard)
                    return;
                startTask(guard.data(), guard->retrySignIn(), "the sign-in retry");
            });
        },
        this);
}

EmailConfirmationScreen::~EmailConfirmationScreen()
{
    forgetPassword();
}

void EmailConfirmationScreen::forgetPassword()
{
    m_password.fill(QChar(u'\0'));
    m_password.clear();
}

QCoro::Task<> EmailConfirmationScreen::retrySignIn()
{
    if (m_isBusy || m_password.isEmpty() || !m_controller)
        co_return;
    m_isBusy = true;
    update();
    QPointer<EmailConfirmationScreen> self(this);
    const std::shared_ptr<AuthController> controller = m_controller;
    auto retrying = controller->retrySignInAfterConfirmation(m_email, m_password);
    const UnitResult signedIn = co_await retrying;
    if (!self)
        co_return;
    // Not yet: the screen stays and waits for the next activation.
    if (signedIn.isValue()) {
        forgetPassword();
        if (ui::RootHost *root = ui::UiGlobals::rootHost()) {
            const QList<ui::Route *> routes = root->routes();
            if (!routes.isEmpty()) {
                ui::Route *first = routes.first();
                root->popUntil([first](ui::Route *route) { return route == first; });
            }
        }
        if (self && onSignedIn)
            onSignedIn();
    }
    if (self) {
        m_isBusy = false;
        update();
    }
}

} // namespace quorin
