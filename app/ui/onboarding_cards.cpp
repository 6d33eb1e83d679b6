#include "app/ui/onboarding_cards.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/rounded_fill.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/text_span.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QCoreApplication>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace quorin::ui {

namespace {

QColor schemeShadowColor()
{
    return currentTheme().colorScheme.shadow;
}

// A rounded card in the theme's outline colour with the popups' soft shadow.
class OutlineCard : public QWidget {
public:
    explicit OutlineCard(QWidget *parent) : QWidget(parent)
    {
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, 51));
        shadow->setOffset(0, 4);
        shadow->setBlurRadius(16);
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRounded(painter, rect(), px(8), themeOutlineColor());
    }
};

QuorinButton *primaryButton(const QString &label, QMarginsF padding, double radius,
                            std::function<TextStyle()> text, QWidget *parent)
{
    QuorinButtonStyle style;
    style.padding = padding;
    style.backgroundColor = ThemeColor(&currentPrimaryColor);
    style.borderRadius = radius;
    style.cursor = Qt::PointingHandCursor;
    auto *button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, parent);
    button->setChild(new TextLabel(label, std::move(text), ThemeColor(&themeOnPrimaryColor)));
    return button;
}

// A picture from the assets at the given logical width, scaled to cover; none when the
// asset is not shipped.
QWidget *assetPicture(const QString &relative, double width, QWidget *parent)
{
    const QString path = assetsDir() + u'/' + relative;
    if (!QFile::exists(path))
        return nullptr;
    class Picture : public QWidget {
    public:
        Picture(QPixmap pixmap, QWidget *parent) : QWidget(parent), m_pixmap(std::move(pixmap)) {}

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            QSizeF size = QSizeF(m_pixmap.size()).scaled(QSizeF(rect().size()), Qt::KeepAspectRatioByExpanding);
            QRectF target(QPointF(), size);
            target.moveCenter(QRectF(rect()).center());
            painter.drawPixmap(target, m_pixmap, m_pixmap.rect());
        }

    private:
        QPixmap m_pixmap;
    };
    const QPixmap pixmap(path);
    auto *picture = new Picture(pixmap, parent);
    styleFixedSize(picture, width, width * pixmap.height() / std::max(1, pixmap.width()));
    return picture;
}

} // namespace

IntegrationConnectPlaceholder::IntegrationConnectPlaceholder(QString title, QString body, QString buttonLabel,
                                                             std::function<void()> onConnect, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new OutlineCard(this);
    outer->addStretch();
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch();
    auto *column = new QVBoxLayout(m_card);
    auto *titleLabel = new TextLabel(TextSpan::plain(title), [] { return boldTextStyle(bodyMediumTextStyle()); },
                                     ThemeColor(&themeOutlineVariantColor), Qt::AlignHCenter, m_card);
    auto *bodyLabel = new TextLabel(TextSpan::plain(body), [] { return bodyMediumTextStyle(); },
                                    ThemeColor(&schemeShadowColor), Qt::AlignHCenter, m_card);
    column->addWidget(titleLabel);
    addStyledSpacing(m_card, column, 4);
    column->addWidget(bodyLabel);
    addStyledSpacing(m_card, column, 12);
    m_button = primaryButton(buttonLabel, QMarginsF(12, 7, 12, 7), 4, [] { return bodyMediumTextStyle(); }, m_card);
    m_button->onTap = std::move(onConnect);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    onStyleChanged(this, [this, column] {
        styleMargins(m_card, column, QMarginsF(12, 12, 12, 12));
        const int width = qRound(px(236));
        m_card->setFixedSize(width, column->totalHeightForWidth(width));
    });
}

FirstRunPrompt::FirstRunPrompt(double width, std::shared_ptr<FirstRunPromptHost> host, QWidget *parent)
    : QWidget(parent), m_host(std::move(host))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (QWidget *picture = assetPicture(QStringLiteral("images/tutorial_first_main.png"), width, this))
        column->addWidget(picture, 0, Qt::AlignHCenter);
    auto *block = new QWidget(this);
    auto *inner = new QVBoxLayout(block);
    inner->setSpacing(0);
    addStyledSpacing(block, inner, 4);
    inner->addWidget(new TextLabel(QStringLiteral("Welcome to Quorin!"),
                                   [] { return boldTextStyle(themeTitleMediumStyle()); },
                                   ThemeColor(&themeOutlineVariantColor), block));
    addStyledSpacing(block, inner, 16);
    const auto row = [block, inner](char32_t icon, const QString &text) {
        auto *line = new QHBoxLayout;
        line->setSpacing(0);
        auto *glyph = new IconView(icon, 16, ThemeColor(&schemeShadowColor), block);
        addStyledSpacing(block, line, 4);
        line->addWidget(glyph);
        addStyledSpacing(block, line, 4);
        addStyledSpacing(block, line, 8);
        line->addWidget(new TextLabel(TextSpan::plain(text), [] { return titleSmallTextStyle(); },
                                      ThemeColor(&schemeShadowColor), Qt::AlignLeft, block),
                        1);
        inner->addLayout(line);
    };
    row(0xE86A, QStringLiteral("Connect Mail, Calendar, and Slack."));
    addStyledSpacing(block, inner, 16);
    row(0xE8C6, QStringLiteral("Keep everything organized and reclaim your time."));
    addStyledSpacing(block, inner, 20);
    m_button = primaryButton(QStringLiteral("Get started"), QMarginsF(24, 11, 24, 11), 6,
                             [] { return bodyLargeTextStyle(); }, block);
    m_button->onTap = [] {
        if (RootHost *root = UiGlobals::rootHost())
            root->pop();
    };
    inner->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addWidget(block);
    onStyleChanged(this, [this, block, inner, width] {
        styleMargins(block, inner, QMarginsF(16, 20, 16, 20));
        const int w = qRound(px(width));
        setFixedSize(w, layout()->totalHeightForWidth(w));
    });
}

FirstRunPrompt::~FirstRunPrompt()
{
    if (!m_host || !m_host->isRealUser())
        return;
    std::shared_ptr<FirstRunPromptHost> host = m_host;
    UiClock::instance().singleShot(0, QCoreApplication::instance(), [host] { host->markDesktopAppOpened(); });
}

} // namespace quorin::ui
