#include "app/features/auth/ui/sign_in_dialog.h"

#include "app/core/asset_bundle.h"
#include "app/core/shared_preferences/shared_preferences.h"
#include "app/core/flags/app_flags.h"
#include "app/core/start_task.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/ui/email_address.h"
#include "app/features/auth/ui/email_confirmation_screen.h"
#include "app/ui/accessibility.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/dialogs.h"
#include "app/ui/key_router.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace quorin {

namespace {

// What the form says when the service could not be asked, or failed itself.
constexpr char kServiceUnreachableMessage[] =
    "The sign-in service cannot be reached. Please check your connection and try again.";
constexpr char kServiceFaultMessage[] = "The sign-in service is not available right now. Please try again later.";

UrlLauncher &launcherSlot()
{
    static UrlLauncher launcher;
    return launcher;
}

QString colorName(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

// A field box: the theme's text field, 360 by 48 with the text inset 20 pixels.
QLineEdit *makeField(const QString &key, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(key);
    ui::styleFixedSize(field, 360, 48);
    ui::styleTextField(field, {.text = [] { return ui::bodyLargeTextStyle(); },
                               .textColor = ui::ThemeColor(&ui::themeOnSurfaceColor),
                               .horizontalPadding = 20});
    return field;
}

QLabel *makeMessage(QWidget *parent, QColor (*color)())
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    ui::onStyleChanged(label, [label, color] {
        label->setFont(ui::bodySmallTextStyle().font());
        label->setContentsMargins(ui::ipx(20), ui::ipx(8), ui::ipx(20), 0);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(color())));
    });
    label->hide();
    return label;
}

// Every edit drops white space at the end of the text, keeping the cursor where the
// edit left it.
void dropTrailingWhiteSpace(QLineEdit *field)
{
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString &text) {
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1).isSpace())
            --end;
        if (end == text.size())
            return;
        const int cursor = std::min<int>(field->cursorPosition(), int(end));
        field->setText(text.left(end));
        field->setCursorPosition(cursor);
    });
}

ui::QuorinButton *makeTextButton(const QString &key, const QString &text, QColor (*color)(), QLabel **labelOut,
                                 QWidget *parent)
{
    ui::QuorinButtonStyle style;
    style.cursor = Qt::PointingHandCursor;
    auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity, parent);
    button->setObjectName(key);
    auto *label = new QLabel(text);
    ui::onStyleChanged(label, [label, color] {
        // Plain text buttons take the text-button style of the theme.
        label->setFont(ui::currentComponents().textButton.textStyle.font());
        label->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(color())));
    });
    button->setChild(label);
    button->onHoverChanged = [label](bool hovered) {
        QFont font = label->font();
        font.setUnderline(hovered);
        label->setFont(font);
    };
    if (labelOut)
        *labelOut = label;
    return button;
}

ui::QuorinButton *makeWideButton(const QString &key, const QString &text, const QString &icon, QColor (*fill)(),
                                 QColor (*textColor)(), QLabel **labelOut, QWidget *parent)
{
    ui::QuorinButtonStyle style;
    style.width = 360;
    style.height = 48;
    style.borderRadius = 12;
    style.backgroundColor = ui::ThemeColor(fill);
    style.cursor = Qt::PointingHandCursor;
    auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity, parent);
    button->setObjectName(key);
    ui::styleFixedSize(button, 360, 48);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    ui::styleSpacing(content, row, 12);
    row->addStretch();
    if (!icon.isEmpty()) {
        const QString path = AssetBundle::instance().filePath(icon);
        // Without the image file the service's brand mark stands in.
        std::optional<ui::BrandMark> mark;
        if (icon.contains(QLatin1String("google")))
            mark = ui::BrandMark::google;
        else if (icon.contains(QLatin1String("apple")))
            mark = ui::BrandMark::apple;
        if (QFile::exists(path) || mark) {
            auto *image = new QLabel;
            ui::onStyleChanged(image, [image, path, mark, textColor] {
                if (QFile::exists(path)) {
                    image->setPixmap(QPixmap(path).scaled(ui::ipx(20), ui::ipx(20), Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation));
                    return;
                }
                QPixmap pixmap = ui::brandPixmap(*mark, QSizeF(20, 20) * ui::UiMetrics::instance().zoom(),
                                                 image->devicePixelRatioF());
                // The Apple mark is one black shape: drawn in the label's colour, it stays
                // visible on the dark theme.
                if (*mark == ui::BrandMark::apple) {
                    QPainter painter(&pixmap);
                    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
                    painter.fillRect(pixmap.rect(), textColor());
                }
                image->setPixmap(pixmap);
            });
            row->addWidget(image);
        }
    }
    auto *label = new QLabel(text);
    ui::onStyleChanged(label, [label, textColor] {
        label->setFont(ui::labelLargeTextStyle().font());
        label->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(textColor())));
    });
    row->addWidget(label);
    row->addStretch();
    button->setChild(content);
    if (labelOut)
        *labelOut = label;
    return button;
}

QLabel *makeTermsText(QWidget *parent)
{
    auto *terms = new QLabel(parent);
    terms->setObjectName(QStringLiteral("terms"));
    terms->setWordWrap(true);
    terms->setAlignment(Qt::AlignHCenter);
    terms->setTextFormat(Qt::RichText);
    ui::onStyleChanged(terms, [terms] {
    const QString link = colorName(ui::themeSecondaryColor());
    terms->setContentsMargins(ui::ipx(20), 0, ui::ipx(20), 0);
    terms->setFont(ui::bodySmallTextStyle().font());
    terms->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(ui::themeOutlineVariantColor())));
    terms->setText(QStringLiteral("By registering, you agree to the <a href=\"/terms\" style=\"color:%1; text-decoration:none\">"
                                  "terms of service</a> and<a href=\"/privacy\" style=\"color:%1; text-decoration:none\"> "
                                  "privacy policy</a> of Quorin.")
                       .arg(link));
    });
    QObject::connect(terms, &QLabel::linkActivated, terms, [](const QString &page) {
        launchUrl(QUrl(QString::fromLatin1(kProductSiteUrl) + page));
    });
    return terms;
}

QString themedAsset(const QString &base)
{
    // The "_dark" variants are the ones drawn on the light theme.
    const bool dark = ui::isDarkMode();
    return base + (dark ? QString() : QStringLiteral("_dark")) + QStringLiteral(".png");
}

} // namespace

void setUrlLauncher(UrlLauncher launcher)
{
    launcherSlot() = std::move(launcher);
}

bool launchUrl(const QUrl &url)
{
    if (const UrlLauncher &launcher = launcherSlot())
        return launcher(url);
    return false;
}

QString emailAuthErrorMessage(EmailAuthExceptionType type)
{
    switch (type) {
    case EmailAuthExceptionType::emailAddressInvalid: return QStringLiteral("Please enter a valid email address.");
    case EmailAuthExceptionType::emailExists: return QStringLiteral("This email address is already in use. Please log in.");
    case EmailAuthExceptionType::emailNotConfirmed:
        return QStringLiteral("This email address is pending confirmation. Please check your inbox or resend the confirmation email.");
    case EmailAuthExceptionType::overEmailSendRateLimit:
        return QStringLiteral("Too many requests. Please wait a moment and try again.");
    case EmailAuthExceptionType::unknown: break;
    }
    return QStringLiteral("An unexpected error occurred. Please try again.");
}

SignInDialog::SignInDialog(state::ProviderContainer &container, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("signInDialog"));
    m_controller = container.notifier(authControllerProvider);
    m_toggleDebugDb = [] {
        SharedPreferences::instance().setBool(QStringLiteral("useDebugDb"), !useDebugDbNotifier().value());
        QCoreApplication::exit(0);
    };

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The top band stands in for the title bar: a drag moves the window.
    auto *band = new QWidget(this);
    band->setObjectName(QStringLiteral("dragBand"));
    ui::styleFixedHeight(band, 40);
    ui::followWindowDrag(band);
    band->installEventFilter(this); // after: sees the press first
    outer->addWidget(band);

    auto *column = new QWidget(this);
    ui::onStyleChanged(column, [column] { column->setMaximumWidth(ui::ipx(800)); });
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    auto *logo = new QLabel(column);
    logo->setObjectName(QStringLiteral("logo"));
    ui::onStyleChanged(logo, [this, logo] {
        logo->setFixedSize(ui::ipx(144), ui::ipx(42));
        const QString logoPath = AssetBundle::instance().filePath(themedAsset(QStringLiteral("assets/logos/logo_quorin_144")));
        // Without a themed logo image the band shows our own logo mark.
        logo->setAlignment(Qt::AlignCenter);
        logo->setPixmap(QFile::exists(logoPath)
                            ? QPixmap(logoPath).scaled(logo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            : ui::logoPixmap(QSizeF(42, 42) * ui::UiMetrics::instance().zoom(), logo->devicePixelRatioF()));
    });
    columnLayout->addWidget(logo, 0, Qt::AlignHCenter);
    ui::addStyledSpacing(column, columnLayout, 24);

    m_pages = new QStackedWidget(column);
    m_choices = new QWidget;
    m_form = new QWidget;
    buildChoices(m_choices);
    buildForm(m_form);
    m_pages->addWidget(m_choices);
    m_pages->addWidget(m_form);
    columnLayout->addWidget(m_pages);

    m_dbSwitch = makeTextButton(QStringLiteral("dbSwitch"), QString(), &ui::schemeAccentColor, &m_dbSwitchLabel, column);
    m_dbSwitch->onTap = [this] {
        if (m_toggleDebugDb)
            m_toggleDebugDb();
    };
    columnLayout->addWidget(m_dbSwitch, 0, Qt::AlignHCenter);
    ui::addStyledSpacing(column, columnLayout, 40);
    // The box keeps its size in every mode and the content, as tall as the page shown,
    // stands in its middle. Centred across by stretches, not by alignment: an aligned cell
    // asks the wrapping texts' height at the cell's width, and the column comes out short.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(column);
    row->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    connect(m_pages, &QStackedWidget::currentChanged, this, [this] { fitPagesToCurrent(); });
    fitPagesToCurrent();

    m_keyScope = new ui::TabKeyEventScope(this);
    m_keyScope->whileEditing = true;
    m_keyScope->onKeyDown = [this](const ui::KeyEventInfo &info) { return handleKey(info); };

    auto refreshLater = [guard = QPointer<SignInDialog>(this)] {
        if (guard)
            guard->refresh();
    };
    m_subscriptions.push_back(std::make_shared<ValueNotifier<bool>::Subscription>(feedOlderThanBuildNotifier().listen(refreshLater)));
    m_subscriptions.push_back(std::make_shared<ValueNotifier<bool>::Subscription>(useDebugDbNotifier().listen(refreshLater)));
    // Whoever signs in or out, no typed password stays behind.
    m_subscriptions.push_back(std::make_shared<ValueNotifier<bool>::Subscription>(
        signedInNotifier().listen([guard = QPointer<SignInDialog>(this)] {
            if (guard)
                guard->m_password->clear();
        })));
    // The message colours follow the theme too, and so does any text without a colour of
    // its own (Qt would draw it in the platform's black).
    ui::onStyleChanged(this, [this] {
        setPalette(ui::themePalette(ui::themeOutlineVariantColor(), ui::schemeBackgroundColor()));
        refresh();
    });
}

SignInDialog::~SignInDialog()
{
    m_subscriptions.clear();
}

void SignInDialog::buildChoices(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *intro = new QLabel(QStringLiteral("Manage all your emails, tasks, calendars, and chats in one place.\n"
                                            "Simplify your workflow and save time."),
                             page);
    intro->setObjectName(QStringLiteral("intro"));
    intro->setAlignment(Qt::AlignHCenter);
    intro->setWordWrap(true);
    ui::onStyleChanged(intro, [intro] {
        intro->setContentsMargins(ui::ipx(20), 0, ui::ipx(20), 0);
        intro->setFont(ui::bodyMediumTextStyle().font());
        intro->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(ui::themeOutlineVariantColor())));
    });
    layout->addWidget(intro);
    ui::addStyledSpacing(page, layout, 24);

    const auto fill = &ui::surfaceVariantColor;
    const auto text = &ui::themeOnSurfaceColor;
    auto *google = makeWideButton(QStringLiteral("google"), QStringLiteral("Continue with Google"),
                                  QStringLiteral("assets/icons/icon_google.png"), fill, text, nullptr, page);
    auto *apple = makeWideButton(QStringLiteral("apple"), QStringLiteral("Continue with Apple"),
                                 themedAsset(QStringLiteral("assets/icons/icon_apple")), fill, text, nullptr, page);
    auto *email = makeWideButton(QStringLiteral("emailChoice"), QStringLiteral("Continue with email"),
                                 themedAsset(QStringLiteral("assets/icons/icon_email")), fill, text, nullptr, page);
    google->onTap = [this] { startTask(this, signInWithProvider(LoginType::google), "the Google sign-in"); };
    apple->onTap = [this] { startTask(this, signInWithProvider(LoginType::apple), "the Apple sign-in"); };
    email->onTap = [this] { showEmailForm(); };
    layout->addWidget(google, 0, Qt::AlignHCenter);
    ui::addStyledSpacing(page, layout, 12);
    layout->addWidget(apple, 0, Qt::AlignHCenter);
    ui::addStyledSpacing(page, layout, 12);
    layout->addWidget(email, 0, Qt::AlignHCenter);
    ui::addStyledSpacing(page, layout, 36);
    layout->addWidget(makeTermsText(page));
    layout->addStretch();
}

void SignInDialog::buildForm(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto error = &ui::schemeAccentColor;

    m_email = makeField(QStringLiteral("email"), page);
    dropTrailingWhiteSpace(m_email);
    m_emailMessage = makeMessage(page, error);
    m_emailMessage->setObjectName(QStringLiteral("emailMessage"));
    m_emailMessage->setText(QStringLiteral("Please enter a valid email address."));
    m_password = makeField(QStringLiteral("password"), page);
    m_password->setEchoMode(QLineEdit::Password);
    // Other clients of the same accounts trim the password too, so one set here with
    // outer spaces still works there.
    dropTrailingWhiteSpace(m_password);
    m_passwordMessage = makeMessage(page, error);
    m_passwordMessage->setObjectName(QStringLiteral("passwordMessage"));
    m_passwordMessage->setText(QStringLiteral("Please enter a password that is at least 6 characters long."));
    m_username = makeField(QStringLiteral("username"), page);
    m_username->setPlaceholderText(QStringLiteral("Username"));
    dropTrailingWhiteSpace(m_username);
    m_usernameMessage = makeMessage(page, error);
    m_usernameMessage->setObjectName(QStringLiteral("usernameMessage"));
    m_usernameMessage->setText(QStringLiteral("Please enter a username."));

    for (QLineEdit *field : {m_email, m_password, m_username}) {
        layout->addWidget(field, 0, Qt::AlignHCenter);
        QLabel *message = field == m_email ? m_emailMessage : field == m_password ? m_passwordMessage : m_usernameMessage;
        layout->addWidget(message);
        ui::addStyledSpacing(page, layout, 12);
    }

    m_submit = makeWideButton(QStringLiteral("emailColoredButton"), QStringLiteral("Log in"), QString(),
                              &ui::themeSecondaryColor, &ui::themeOnSecondaryColor, &m_submitLabel, page);
    m_submitSpinner = new ui::LoadingSpinner(16, ui::ThemeColor(&ui::themeOnSecondaryColor), m_submitLabel->parentWidget());
    static_cast<QHBoxLayout *>(m_submitLabel->parentWidget()->layout())->insertWidget(2, m_submitSpinner);
    m_submitSpinner->hide();
    m_submit->onTap = [this] { submit(); };
    layout->addWidget(m_submit, 0, Qt::AlignHCenter);
    m_formMessage = makeMessage(page, error);
    m_formMessage->setObjectName(QStringLiteral("formMessage"));
    layout->addWidget(m_formMessage);
    ui::addStyledSpacing(page, layout, 36);

    // Each optional item brings its own gap, shown and hidden with it, so the page ends
    // with its last shown item in every mode.
    const auto addGap = [page, layout] {
        auto *gap = new QWidget(page);
        ui::styleFixedHeight(gap, 24);
        layout->addWidget(gap);
        return gap;
    };
    m_formTerms = makeTermsText(page);
    layout->addWidget(m_formTerms);
    m_formTermsGap = addGap();

    m_switch = makeTextButton(QStringLiteral("signup"), QString(), &ui::currentPrimaryColor, &m_switchLabel, page);
    m_switch->onTap = [this] { toggleSignUp(); };
    ui::setAccessibleRole(m_switch, QAccessible::Link);
    layout->addWidget(m_switch, 0, Qt::AlignHCenter);
    m_switchGap = addGap();
    m_return = makeTextButton(QStringLiteral("return"), QStringLiteral("Return to login options"), &ui::themeSecondaryColor,
                              nullptr, page);
    m_return->onTap = [this] { returnToLoginOptions(); };
    ui::setAccessibleRole(m_return, QAccessible::Link);
    layout->addWidget(m_return, 0, Qt::AlignHCenter);
    m_returnGap = addGap();
    m_forgot = makeTextButton(QStringLiteral("forgot"), QStringLiteral("Forgot your password?"), &ui::themeSecondaryColor,
                              nullptr, page);
    m_forgot->onTap = [this] { showForgotPassword(); };
    ui::setAccessibleRole(m_forgot, QAccessible::Link);
    layout->addWidget(m_forgot, 0, Qt::AlignHCenter);
    m_forgotGap = addGap();
    m_backToSignIn = makeTextButton(QStringLiteral("returnToSignIn"), QStringLiteral("Back to Sign in"),
                                    &ui::themeSecondaryColor, nullptr, page);
    m_backToSignIn->onTap = [this] { backToSignIn(); };
    ui::setAccessibleRole(m_backToSignIn, QAccessible::Link);
    layout->addWidget(m_backToSignIn, 0, Qt::AlignHCenter);
    layout->addStretch();
}

QString SignInDialog::formMessage() const
{
    if (m_isForgotPassword) {
        // The service answers alike for known and unknown addresses, so a failure is
        // always one of sending (no network, a refusal), never an unknown address.
        if (m_resetFailed == true)
            return QStringLiteral("The password reset email could not be sent. Please try again later.");
        if (m_resetFailed == false)
            return QStringLiteral("A password reset email has been sent.");
        return {};
    }
    // A failure that is not about what was typed says what it was.
    if (m_serviceProblem)
        return *m_serviceProblem;
    if (m_isSignUp)
        return m_signUpFailed == true
                   ? emailAuthErrorMessage(m_signUpErrorType.value_or(EmailAuthExceptionType::unknown))
                   : QString();
    return m_signInFailed == true ? QStringLiteral("Invalid username or password. Please try again.") : QString();
}

void SignInDialog::refresh()
{
    m_pages->setCurrentWidget(m_isEmailForm ? m_form : m_choices);

    m_email->setPlaceholderText(m_isSignUp ? QStringLiteral("Email") : QStringLiteral("Enter your email"));
    m_password->setPlaceholderText(m_isSignUp ? QStringLiteral("Password") : QStringLiteral("Enter your password"));
    // A screen reader names each field by the hint it shows.
    for (QLineEdit *field : {m_email, m_password, m_username})
        field->setAccessibleName(field->placeholderText());
    m_emailMessage->setVisible(m_emailValid == false);
    m_password->setVisible(!m_isForgotPassword);
    m_passwordMessage->setVisible(!m_isForgotPassword && m_passwordValid == false);
    m_username->setVisible(m_isSignUp && !m_isForgotPassword);
    m_usernameMessage->setVisible(m_isSignUp && !m_isForgotPassword && m_usernameValid == false);

    m_submitLabel->setText(m_isSignUp           ? QStringLiteral("Sign Up")
                           : m_isForgotPassword ? QStringLiteral("Send password reset email")
                                                : QStringLiteral("Log in"));
    m_submitLabel->setVisible(!m_isBusy);
    m_submitSpinner->setVisible(m_isBusy);

    const QString message = formMessage();
    const bool sent = m_isForgotPassword && m_resetFailed == false;
    m_formMessage->setText(message);
    m_formMessage->setStyleSheet(QStringLiteral("color: %1;").arg(
        colorName(sent ? ui::currentPrimaryColor() : ui::schemeAccentColor())));
    m_formMessage->setVisible(!message.isEmpty());

    m_formTerms->setVisible(m_isSignUp && !m_isForgotPassword);
    m_formTermsGap->setVisible(m_formTerms->isVisibleTo(m_form));
    m_switch->setVisible(!m_isForgotPassword);
    m_switchGap->setVisible(!m_isForgotPassword);
    m_switchLabel->setText(m_isSignUp ? QStringLiteral("Already have an account? Sign in.")
                                      : QStringLiteral("Don\u2019t have an account? Sign up."));
    m_switchLabel->setStyleSheet(QStringLiteral("color: %1;").arg(
        colorName(m_isSignUp ? ui::themeSecondaryColor() : ui::currentPrimaryColor())));
    m_return->setVisible(!m_isSignUp && !m_isForgotPassword);
    m_forgot->setVisible(!m_isSignUp && !m_isForgotPassword);
    m_returnGap->setVisible(!m_isSignUp && !m_isForgotPassword);
    m_forgotGap->setVisible(!m_isSignUp && !m_isForgotPassword);
    m_backToSignIn->setVisible(m_isForgotPassword);

    m_dbSwitch->setVisible(feedOlderThanBuildNotifier().value());
    m_dbSwitchLabel->setText(useDebugDbNotifier().value() ? QStringLiteral("Use Production DB") : QStringLiteral("Use Beta DB"));
    fitPagesToCurrent();
    update();
}

void SignInDialog::validate()
{
    m_emailValid = isValidEmailAddress(m_email->text());
    if (!m_isForgotPassword) {
        m_passwordValid = m_password->text().size() >= 6;
        if (m_isSignUp)
            m_usernameValid = !m_username->text().isEmpty();
    }
    refresh();
}

bool SignInDialog::formValid() const
{
    if (m_emailValid != true)
        return false;
    if (m_isForgotPassword)
        return true;
    return m_passwordValid == true && (!m_isSignUp || m_usernameValid == true);
}

void SignInDialog::resetForm()
{
    m_email->clear();
    m_password->clear();
    m_username->clear();
    m_emailValid.reset();
    m_passwordValid.reset();
    m_usernameValid.reset();
    m_signInFailed.reset();
    m_signUpFailed.reset();
    m_signUpErrorType.reset();
    m_serviceProblem.reset();
    refresh();
}

void SignInDialog::setBusy(bool busy)
{
    m_isBusy = busy;
    refresh();
}

void SignInDialog::showEmailForm()
{
    m_isEmailForm = true;
    refresh();
    m_email->setFocus();
}

void SignInDialog::toggleSignUp()
{
    const bool wasSignUp = m_isSignUp;
    m_isSignUp = !m_isSignUp;
    resetForm();
    if (!wasSignUp)
        m_controller->trackSignInStep(QStringLiteral("login_email_signup"));
}

void SignInDialog::returnToLoginOptions()
{
    m_isEmailForm = false;
    resetForm();
    m_controller->trackSignInStep(QStringLiteral("login_email_return_options"));
}

void SignInDialog::showForgotPassword()
{
    m_isForgotPassword = true;
    refresh();
    m_controller->trackSignInStep(QStringLiteral("login_email_forgot_password"));
}

void SignInDialog::backToSignIn()
{
    m_isForgotPassword = false;
    m_resetFailed.reset();
    refresh();
}

void SignInDialog::submit()
{
    startTask(this, m_isForgotPassword ? requestPasswordReset() : submitEmailAuth(), "the sign-in form");
}

QCoro::Task<> SignInDialog::submitEmailAuth()
{
    validate();
    if (!formValid() || m_isBusy)
        co_return;
    m_serviceProblem.reset();
    setBusy(true);
    QPointer<SignInDialog> self(this);
    const std::shared_ptr<AuthController> controller = m_controller;
    const bool signUp = m_isSignUp;
    const QString email = m_email->text().trimmed();
    QString password = m_password->text().trimmed();
    auto running = signUp ? controller->signUpWithEmail(email, password, m_username->text().trimmed())
                          : controller->signInWithEmail(email, password);
    const EmailAuthOutcome outcome = co_await running;
    if (self)
        self->showEmailAuthOutcome(signUp, email, password, outcome);
    password.fill(QChar(u'\0'));
}

void SignInDialog::showEmailAuthOutcome(bool signUp, const QString &email, const QString &password,
                                        const EmailAuthOutcome &outcome)
{
    QPointer<SignInDialog> self(this);
    if (outcome.result.isFailure()) {
        if (outcome.unreachable)
            m_serviceProblem = QString::fromLatin1(kServiceUnreachableMessage);
        if (outcome.refusal) {
            if (signUp) {
                m_signUpFailed = true;
                m_signUpErrorType = *outcome.refusal;
            } else {
                m_signInFailed = true;
            }
            // A service that failed itself says so in its own words, unless the refusal has
            // a message of its own: what was typed may well be right.
            const bool ownMessage = signUp && *outcome.refusal != EmailAuthExceptionType::unknown;
            if (outcome.serviceMessage && !ownMessage)
                m_serviceProblem = outcome.serviceMessage->trimmed().isEmpty() ? QString::fromLatin1(kServiceFaultMessage)
                                                                               : outcome.serviceMessage->trimmed();
        }
    } else if (outcome.result.value() == EmailAuthStep::signedIn) {
        finishSignIn();
    } else {
        pushConfirmation(email, password);
    }
    if (self)
        setBusy(false);
}

void SignInDialog::finishSignIn()
{
    m_password->clear();
    Q_EMIT signedIn();
    // The dialog's route goes; the router follows the signed-in flag.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *route = qobject_cast<ui::ModalDialogRoute *>(w)) {
            route->close();
            break;
        }
    }
}

void SignInDialog::pushConfirmation(const QString &email, const QString &password)
{
    closeConfirmation();
    auto *screen = new EmailConfirmationScreen(email, password, m_controller);
    m_confirmation = screen;
    screen->onReturn = [this] {
        m_controller->trackSignInStep(QStringLiteral("signup_email_confirm_return_options"));
        closeConfirmation();
    };
    screen->onSignedIn = [this] {
        closeConfirmation();
        finishSignIn();
    };
    // Covers the dialog: the navigator of the dialog's route when there is one.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<ui::DialogNavigator *>(w)) {
            navigator->push(screen);
            return;
        }
    }
    m_pages->addWidget(screen);
    m_pages->setCurrentWidget(screen);
}

void SignInDialog::closeConfirmation()
{
    if (!m_confirmation)
        return;
    EmailConfirmationScreen *screen = m_confirmation;
    m_confirmation = nullptr;
    if (auto *navigator = qobject_cast<ui::DialogNavigator *>(screen->parentWidget());
        navigator && navigator->currentWidget() == screen) {
        navigator->pop();
    } else {
        m_pages->removeWidget(screen);
    }
    screen->hide();
    screen->deleteLater();
    refresh();
}

QCoro::Task<> SignInDialog::signInWithProvider(LoginType provider)
{
    if (m_isBusy || provider == LoginType::email)
        co_return;
    setBusy(true);
    QPointer<SignInDialog> self(this);
    const std::shared_ptr<AuthController> controller = m_controller;
    auto starting = controller->signInWithBrowser(provider, [](const QUrl &address) { return launchUrl(address); });
    const UnitResult started = co_await starting;
    // A start that failed has been logged; the sign-in completes (or not) through the
    // callback link, so the dialog only leaves its busy state either way.
    (void)started;
    if (self)
        self->setBusy(false);
}

QCoro::Task<> SignInDialog::requestPasswordReset()
{
    validate();
    if (!formValid() || m_isBusy)
        co_return;
    setBusy(true);
    QPointer<SignInDialog> self(this);
    const std::shared_ptr<AuthController> controller = m_controller;
    auto sending = controller->requestPasswordReset(m_email->text().trimmed());
    const UnitResult sent = co_await sending;
    if (!self)
        co_return;
    self->m_resetFailed = sent.isFailure();
    self->setBusy(false);
}

bool SignInDialog::handleKey(const ui::KeyEventInfo &info)
{
    QSet<ui::LogicalKey> held = ui::KeyRouter::instance().pressedKeys();
    held.remove(ui::LogicalKey::escape);
    QLineEdit *focused = nullptr;
    for (QLineEdit *field : {m_email, m_password, m_username}) {
        if (field->hasFocus() && field->isVisible())
            focused = field;
    }
    const auto only = [&held](ui::LogicalKey key) { return held.size() == 1 && held.contains(key); };
    if (info.key == ui::LogicalKey::enter && (only(ui::LogicalKey::enter) || held.isEmpty())) {
        if (m_isEmailForm && focused)
            submit();
        return true;
    }
    const bool shift = held.contains(ui::LogicalKey::shiftLeft) || held.contains(ui::LogicalKey::shiftRight) ||
                       held.contains(ui::LogicalKey::shift);
    if (info.key == ui::LogicalKey::tab && (only(ui::LogicalKey::tab) || held.isEmpty() || (held.size() == 2 && shift))) {
        if (!m_isEmailForm || m_isForgotPassword || !focused)
            return true;
        QList<QLineEdit *> order{m_email, m_password};
        if (m_isSignUp)
            order.append(m_username);
        const qsizetype at = order.indexOf(focused);
        const qsizetype step = (held.size() == 2 && shift) ? -1 : 1;
        order.at((at + step + order.size()) % order.size())->setFocus(Qt::TabFocusReason);
        return true;
    }
    return false;
}

bool SignInDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The press only takes the focus away; the window moves once a drag has started.
    if (watched->objectName() == QLatin1String("dragBand") && event->type() == QEvent::MouseButtonPress) {
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void SignInDialog::mousePressEvent(QMouseEvent *event)
{
    if (QWidget *focused = focusWidget(); focused && qobject_cast<QLineEdit *>(focused))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}

void SignInDialog::fitPagesToCurrent()
{
    for (int index = 0; index < m_pages->count(); ++index) {
        const bool shown = index == m_pages->currentIndex();
        m_pages->widget(index)->setSizePolicy(QSizePolicy::Preferred, shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    m_pages->updateGeometry();
    // Laid out now rather than over the next event-loop turns, so a click that follows at
    // once lands on the control where it is drawn. Inner layouts are activated first: the
    // outer ones then resize them while active, and they place their items at once.
    QList<QLayout *> chain;
    QWidget *widget = m_pages->currentWidget() ? m_pages->currentWidget() : m_pages;
    for (; widget; widget = widget == this ? nullptr : widget->parentWidget()) {
        if (widget->layout())
            chain.append(widget->layout());
    }
    for (QLayout *layout : std::as_const(chain))
        layout->invalidate();
    for (QLayout *layout : std::as_const(chain))
        layout->activate();
}

ui::ModalDialogRoute *showSignInDialog(state::ProviderContainer &container)
{
    ui::AppDialogOptions options;
    options.size = QSizeF(480, 600);
    return ui::showAppDialog([&container] { return new SignInDialog(container); }, options);
}

EmailConfirmationScreen *SignInDialog::confirmationScreen() const
{
    return m_confirmation;
}

} // namespace quorin
