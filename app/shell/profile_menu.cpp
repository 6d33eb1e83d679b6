#include "app/shell/profile_menu.h"

#include "app/core/analytics/analytics.h"
#include "app/core/config/shell_links.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/preference_window_flag.h"
#include "app/core/start_task.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "app/shell/sidebar_layout.h"
#include "app/shell/text_graphemes.h"
#include "app/ui/app_icons.h"
#include "app/ui/dialogs.h"
#include "app/ui/network_image_view.h"
#include "app/ui/onboarding_cards.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QDir>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QUrl>

namespace quorin::shell {

namespace {

constexpr char32_t kSignInGlyph = 59448;

void popToFirstRoute()
{
    if (ui::RootHost *root = ui::UiGlobals::rootHost())
        root->popUntil([](ui::Route *route) { return ui::isFirstRoute(route); });
}

// Draws its widget inside a rounded rectangle with smooth edges.
class RoundedCorners : public QGraphicsEffect {
public:
    RoundedCorners(double radius, QObject *parent) : QGraphicsEffect(parent), m_radius(radius) {}

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrushOrigin(offset);
        painter->setBrush(QBrush(source));
        const QRectF box(offset, QSizeF(source.size()) / source.devicePixelRatio());
        painter->drawRoundedRect(box, ui::px(m_radius), ui::px(m_radius));
        painter->restore();
    }

private:
    double m_radius;
};

// The initials drawn where the picture would be.
class InitialsView : public QWidget {
public:
    InitialsView(QString initials, double fontSize, ui::ThemeColor color, QWidget *parent)
        : QWidget(parent), m_initials(std::move(initials)), m_fontSize(fontSize), m_color(color)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        ui::TextStyle style;
        style.size = m_fontSize;
        style.weight = 500;
        painter.setFont(style.font());
        painter.setPen(m_color.resolve());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_initials);
    }

private:
    QString m_initials;
    double m_fontSize;
    ui::ThemeColor m_color;
};

// "Sign In" under its icon, as the signed-out button's content.
class SignInFace : public QWidget {
public:
    explicit SignInFace(bool collapsed, QWidget *parent = nullptr) : QWidget(parent), m_collapsed(collapsed)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QSize sizeHint() const override
    {
        double height = 8 + iconSize() + 8;
        if (!m_collapsed)
            height += 6 + caption().linePx() / ui::px(1);
        return QSize(ui::ipx(m_collapsed ? 36 : 56), ui::ipx(height));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = ui::themeOnBackgroundColor();
        const QRectF iconBox(0, ui::px(8), width(), ui::px(iconSize()));
        ui::paintIcon(painter, iconBox, kSignInGlyph, iconSize(), color);
        if (m_collapsed)
            return;
        const ui::TextStyle style = caption();
        painter.setFont(style.font());
        painter.setPen(color);
        painter.drawText(QRectF(0, iconBox.bottom() + ui::px(6), width(), style.linePx()), Qt::AlignCenter,
                         QStringLiteral("Sign In"));
    }

private:
    double iconSize() const { return m_collapsed ? 20 : ui::currentComponents().icons.size; }
    static ui::TextStyle caption() { return ui::applyAppFont(ui::labelMediumTextStyle()); }

    bool m_collapsed;
};

} // namespace

QString profileInitials(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const QRegularExpression separators(QStringLiteral("[\\s/]+"));
    const QStringList parts = trimmed.toUpper().split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    if (parts.size() == 1)
        return characterCount(parts.first()) < 2 ? parts.first() : firstCharacters(parts.first(), 2);
    return firstCharacters(parts[0], 1) + firstCharacters(parts[1], 1);
}

ProfileHeaderTile::ProfileHeaderTile(QString name, double size, Image image, ui::ThemeColor textColor,
                                     double cornerRadius, QWidget *parent)
    : QWidget(parent), m_name(std::move(name)), m_size(size), m_textColor(textColor), m_radius(cornerRadius)
{
    if (image.imageUrl) {
        const QString initials = profileInitials(m_name);
        const double fontSize = initialsFontSize();
        auto *view = new ui::NetworkImageView(
            *image.imageUrl, size, size, ui::ImageFit::cover,
            [initials, fontSize, textColor](QWidget *parent, const QString &, const QString &) {
                return new InitialsView(initials, fontSize, textColor, parent);
            },
            std::nullopt, this);
        view->setGraphicsEffect(new RoundedCorners(cornerRadius, view));
        m_network = view;
    } else {
        m_asset.load(QDir(ui::assetsDir()).filePath(image.assetPath));
        m_assetMissing = m_asset.isNull();
    }
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ui::onStyleChanged(this, [this] {
        setFixedSize(ui::ipx(m_size), ui::ipx(m_size));
        if (m_network)
            m_network->setGeometry(rect());
        update();
    });
}

bool ProfileHeaderTile::showsInitials() const
{
    if (m_network)
        return static_cast<ui::NetworkImageView *>(m_network)->state() == ui::NetworkImageView::State::failed;
    return m_assetMissing;
}

QSize ProfileHeaderTile::sizeHint() const
{
    return QSize(ui::ipx(m_size), ui::ipx(m_size));
}

void ProfileHeaderTile::paintEvent(QPaintEvent *)
{
    if (m_network)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_assetMissing) {
        ui::TextStyle style;
        style.size = initialsFontSize();
        style.weight = 500;
        painter.setFont(style.font());
        painter.setPen(m_textColor.resolve());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, initials());
        return;
    }
    // Cover: the picture fills the square, cut to it.
    const QSizeF box = QSizeF(size());
    const QSizeF scaled = QSizeF(m_asset.size()).scaled(box, Qt::KeepAspectRatioByExpanding);
    const QRectF source((scaled.width() - box.width()) / 2 * m_asset.width() / scaled.width(),
                        (scaled.height() - box.height()) / 2 * m_asset.height() / scaled.height(),
                        box.width() * m_asset.width() / scaled.width(), box.height() * m_asset.height() / scaled.height());
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), ui::px(m_radius), ui::px(m_radius));
    painter.setClipPath(clip);
    painter.drawPixmap(QRectF(rect()), m_asset, source);
}

void openPreferenceWindow()
{
    if (preferenceWindowOpen().value())
        return;
    popToFirstRoute();
    openPreferenceWindowOn(std::nullopt);
}

void openCommunityInvite()
{
    if (!launchUrl(QUrl(QString::fromLatin1(kCommunityInviteUrl))))
        qInfo("No browser opened the community invite");
    startTask(trackEvent(QStringLiteral("join_community")), "logging the community invite");
}

void showMobileDownload()
{
    popToFirstRoute();
    ui::AppDialogOptions options;
    options.size = QSizeF(440, 394);
    ui::showAppDialog([] { return new ui::ProfileMenuContent; }, options);
}

ui::QuorinButtonTooltip profileMenuTooltip()
{
    ui::QuorinButtonTooltip tooltip;
    tooltip.location = ui::QuorinButtonTooltipLocation::none;
    tooltip.whileComposeOpen = true;
    auto item = [](ui::KeyList keys, const QString &label, std::function<void()> action) {
        ui::QuorinButtonTooltipItem entry(std::move(keys), label);
        entry.menuLabel = label;
        entry.action = [action] {
            action();
            return true;
        };
        return entry;
    };
    tooltip.items = {
        item({ui::LogicalKey::control, ui::characterKey(u',')}, QStringLiteral("Preference"), &openPreferenceWindow),
        item({}, QStringLiteral("Join Slack community"), &openCommunityInvite),
        item({}, QStringLiteral("Download for mobile"), &showMobileDownload),
    };
    return tooltip;
}

ProfileMenu::ProfileMenu(state::ProviderContainer &providers, QWidget *parent) : QWidget(parent), m_providers(providers)
{
    m_collapse = new SidebarCollapse(this, providers, [this](bool) { rebuild(); });
    const UserEntity user = providers.read(authControllerProvider);
    m_name = user.name;
    m_avatar = user.avatarUrl;
    QPointer<ProfileMenu> guard(this);
    m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(providers.listen(
        authControllerProvider, [guard](const UserEntity *, const UserEntity &next) {
            if (!guard || (guard->m_name == next.name && guard->m_avatar == next.avatarUrl))
                return;
            guard->m_name = next.name;
            guard->m_avatar = next.avatarUrl;
            guard->rebuild();
        })));
    m_subscriptions.push_back(std::make_shared<ValueNotifier<bool>::Subscription>(signedInNotifier().listen([guard] {
        if (guard)
            guard->rebuild();
    })));
    ui::onStyleChanged(this, [this] { rebuild(); });
}

ProfileMenu::~ProfileMenu() = default;

bool ProfileMenu::isCollapsed() const
{
    return m_collapse->collapsed();
}

void ProfileMenu::rebuild()
{
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_anchor = nullptr;
    m_signIn = nullptr;
    m_tile = nullptr;
    const bool collapsed = isCollapsed();
    if (signedInNotifier().value()) {
        ProfileHeaderTile::Image image;
        if (m_avatar && !m_avatar->isEmpty())
            image.imageUrl = m_avatar;
        else
            image.assetPath = QString::fromLatin1(kDefaultProfilePicture);
        m_tile = new ProfileHeaderTile(m_name.value_or(QString()), collapsed ? 24 : 28, image,
                                       ui::ThemeColor(&ui::themeOnPrimaryColor), 6);
        ui::QuorinButtonStyle style;
        style.width = style.height = collapsed ? 36 : 44;
        style.borderRadius = 8;
        style.cursor = Qt::PointingHandCursor;
        m_anchor = new ui::PopupAnchor(m_tile, ui::PopupMenuLocation::right, style, ui::ContextMenuActionType::tap, this);
        m_anchor->width = 160;
        m_anchor->radius = 6;
        m_anchor->options = profileMenuTooltip();
        m_anchor->build();
        m_content = m_anchor;
    } else {
        ui::QuorinButtonStyle style;
        style.width = collapsed ? 36 : 56;
        style.borderRadius = 8;
        style.cursor = Qt::PointingHandCursor;
        m_signIn = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity, this);
        m_signIn->setFocusPolicy(Qt::NoFocus);
        m_signIn->setChild(new SignInFace(collapsed));
        state::ProviderContainer *providers = &m_providers;
        m_signIn->onTap = [providers] {
            showSignInDialog(*providers);
            startTask(trackEvent(QStringLiteral("onboarding_sign_in")), "logging the sign-in prompt");
        };
        m_content = m_signIn;
    }
    m_content->show();
    const QSize size = m_content->sizeHint();
    setFixedSize(size);
    m_content->setGeometry(rect());
    updateGeometry();
}

QSize ProfileMenu::sizeHint() const
{
    return m_content ? m_content->sizeHint() : QSize();
}

void ProfileMenu::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

} // namespace quorin::shell
