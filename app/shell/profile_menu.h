#pragma once

#include "app/ui/app_theme.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::ui {
class PopupAnchor;
class QuorinButton;
struct QuorinButtonTooltip;
} // namespace quorin::ui

namespace quorin::shell {

class SidebarCollapse;

// Up to two upper-case letters for a name: the first two characters of a single word, or
// the first characters of the first two words (words are split at white space and "/").
// A letter with its combining marks or an emoji counts as one character.
QString profileInitials(const QString &name);

// The user's picture in a square of `size`; the initials when the picture cannot be shown.
class ProfileHeaderTile : public QWidget {
    Q_OBJECT
public:
    // The picture comes from `imageUrl` when given, else from the asset at `assetPath`.
    struct Image {
        std::optional<QString> imageUrl;
        QString assetPath;
    };

    ProfileHeaderTile(QString name, double size, Image image, ui::ThemeColor textColor, double cornerRadius,
                      QWidget *parent = nullptr);

    double tileSize() const { return m_size; }
    // Whether the initials stand in for the picture.
    bool showsInitials() const;
    QString initials() const { return profileInitials(m_name); }
    // The initials' font size: 15/40 of the tile.
    double initialsFontSize() const { return m_size / 40 * 15; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    double m_size;
    ui::ThemeColor m_textColor;
    double m_radius;
    QWidget *m_network = nullptr;
    QPixmap m_asset;
    bool m_assetMissing = false;
};

// The asset shown for a user without a picture.
inline constexpr char kDefaultProfilePicture[] = "place_holder/img_default_profile.png";

// The menu's three commands.
void openPreferenceWindow();
void openCommunityInvite();
void showMobileDownload();
// The menu as tooltip items, in order: "Preference" (Ctrl+,), "Join Slack community",
// "Download for mobile".
ui::QuorinButtonTooltip profileMenuTooltip();

// The button at the bottom of the sidebar: for a signed-in user the picture opening a small
// menu, otherwise "Sign In".
class ProfileMenu : public QWidget {
    Q_OBJECT
public:
    ProfileMenu(state::ProviderContainer &providers, QWidget *parent = nullptr);
    ~ProfileMenu() override;

    bool isCollapsed() const;
    bool showsSignIn() const { return m_signIn != nullptr; }
    ui::PopupAnchor *anchor() const { return m_anchor; }
    ui::QuorinButton *signInButton() const { return m_signIn; }
    ProfileHeaderTile *tile() const { return m_tile; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    state::ProviderContainer &m_providers;
    SidebarCollapse *m_collapse;
    QWidget *m_content = nullptr;
    ui::PopupAnchor *m_anchor = nullptr;
    ui::QuorinButton *m_signIn = nullptr;
    ProfileHeaderTile *m_tile = nullptr;
    std::optional<QString> m_name;
    std::optional<QString> m_avatar;
    std::vector<std::shared_ptr<void>> m_subscriptions;
};

} // namespace quorin::shell
