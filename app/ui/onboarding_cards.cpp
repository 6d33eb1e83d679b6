/*
 * Builds the onboarding surfaces: a card that offers to connect a service, two dialogs with a
 * picture and a bold title, and a list that replays single tutorial steps. The constructors lay
 * the widgets out once, and the callbacks given to onStyleChanged() set margins and sizes; where a
 * height is measured from the layout, the margins must come first. The dialogs' buttons pop the
 * root host, while a play button clears the routes down to the first before its step starts. A
 * file-wide count of live lists tells whether one is open.
 */
#include "app/ui/onboarding_cards.h"

#include "app/core/errors.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/rounded_fill.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/text_span.h"
#include "app/ui/tutorial_showcase.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QCoreApplication>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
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
        // An alpha of 51 out of 255 is black at 20 %.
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

// The button does nothing until the caller sets its onTap.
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
            // A 400 × 200 picture in a 200 × 150 widget is scaled to 300 × 150 and centred, so 50
            // is cut off on the left and on the right.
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
    // The height follows the picture's proportions: 800 × 600 at a width of 320 gives 240. A file
    // that exists but cannot be read gives a null pixmap of width 0; the floor of 1 avoids
    // dividing by it, and the height becomes 0.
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
    // This stretch and the one after the card share the spare height, which keeps the card in the
    // middle.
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
        // The margins have to be set before the height is measured, because they count in it and
        // narrow the text: at a scale of 1, a width of 236 less 12 on each side leaves 212 for the
        // lines.
        styleMargins(m_card, column, QMarginsF(12, 12, 12, 12));
        const int width = qRound(px(236));
        m_card->setFixedSize(width, column->totalHeightForWidth(width));
    });
}

namespace {

// The picture card of the welcome and the mobile-app dialogs: the picture at `width` (when
// it is shipped), then a block opened by the bold title. Returns the block's column.
QVBoxLayout *pictureCard(QWidget *card, const QString &picture, double width, const QString &title)
{
    // The returned column has no margins of its own choosing yet: each caller reaches the block
    // through parentWidget(), adds its content and sets the margins in its style callback. Spacing
    // is 0 in both columns, so the gaps come only from addStyledSpacing().
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A missing asset gives null, and the card then starts directly with the title block.
    if (QWidget *image = assetPicture(picture, width, card))
        column->addWidget(image, 0, Qt::AlignHCenter);
    auto *block = new QWidget(card);
    auto *inner = new QVBoxLayout(block);
    inner->setSpacing(0);
    addStyledSpacing(block, inner, 4);
    inner->addWidget(new TextLabel(title, [] { return boldTextStyle(themeTitleMediumStyle()); },
                                   ThemeColor(&themeOutlineVariantColor), block));
    column->addWidget(block);
    return inner;
}

} // namespace

FirstRunPrompt::FirstRunPrompt(double width, std::shared_ptr<FirstRunPromptHost> host, QWidget *parent)
    : QWidget(parent), m_host(std::move(host))
{
    QVBoxLayout *inner =
        pictureCard(this, QStringLiteral("images/tutorial_first_main.png"), width, QStringLiteral("Welcome to Quorin!"));
    QWidget *block = inner->parentWidget();
    addStyledSpacing(block, inner, 16);
    // Adds one line of icon and text. The gaps add up: 4 before the icon, 16 for the icon, then 4
    // and 8, so the text starts 32 from the left edge of the line. The stretch of 1 gives the text
    // the remaining width.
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
    // The lambda captures nothing, so it does not touch the prompt after the pop, which may close
    // it.
    m_button->onTap = [] {
        if (RootHost *root = UiGlobals::rootHost())
            root->pop();
    };
    inner->addWidget(m_button, 0, Qt::AlignHCenter);
    onStyleChanged(this, [this, block, inner, width] {
        // The block's margins go first, since the height measured from the outer layout below
        // includes them.
        styleMargins(block, inner, QMarginsF(16, 20, 16, 20));
        const int w = qRound(px(width));
        setFixedSize(w, layout()->totalHeightForWidth(w));
    });
}

// The opening is recorded on destruction, so it counts however the prompt is closed and not just
// through its button. Without a host, or when the host reports no real user, nothing is recorded.
FirstRunPrompt::~FirstRunPrompt()
{
    if (!m_host || !m_host->isRealUser())
        return;
    // The callback keeps the host alive through its own shared pointer and uses the application
    // object as context, because this widget no longer exists once the destructor has finished.
    std::shared_ptr<FirstRunPromptHost> host = m_host;
    UiClock::instance().singleShot(0, QCoreApplication::instance(), [host] { host->markDesktopAppOpened(); });
}

ProfileMenuContent::ProfileMenuContent(QWidget *parent) : QWidget(parent)
{
    // assetPicture() puts the assets folder in front of the path itself, so the leading "assets/"
    // is cut off here: "assets/images/a.png" becomes "images/a.png". The cut removes the first
    // seven characters without comparing them, so m_picture has to keep that prefix.
    QVBoxLayout *inner = pictureCard(this, m_picture.mid(QStringLiteral("assets/").size()), kWidth,
                                     QStringLiteral("Get Quorin on mobile"));
    QWidget *block = inner->parentWidget();
    addStyledSpacing(block, inner, 12);
    inner->addWidget(new TextLabel(TextSpan::plain(QStringLiteral(
                                       "Scan this QR code to download the app for iOS or Android. Quorin on mobile "
                                       "offers the same full functionality as desktop.")),
                                   [] { return titleSmallTextStyle(); }, ThemeColor(&schemeShadowColor),
                                   Qt::AlignLeft, block));
    addStyledSpacing(block, inner, 20);
    m_close = primaryButton(QStringLiteral("Close"), QMarginsF(24, 11, 24, 11), 6, [] { return bodyLargeTextStyle(); },
                            block);
    m_close->onTap = [] {
        if (RootHost *root = UiGlobals::rootHost())
            root->pop();
    };
    inner->addWidget(m_close, 0, Qt::AlignHCenter);
    onStyleChanged(this, [this, block, inner] {
        styleMargins(block, inner, QMarginsF(16, 20, 16, 20));
        m_close->setFixedWidth(ipx(80));
        const int w = ipx(kWidth);
        setFixedSize(w, layout()->totalHeightForWidth(w));
    });
}

namespace {

// A count and not a flag: when a new list is built before the old one is destroyed, it goes from 1
// to 2 and back to 1, and showcasePlayerOpen() stays true throughout.
int g_showcasePlayers = 0;

// Pops every route above the first, then shows the one step; the tour lives on the root
// and goes when it finishes.
void playShowcaseItem(const QString &targetKey, const OnboardingProgress::PlayStep &play)
{
    RootHost *root = UiGlobals::rootHost();
    if (!root)
        return;
    root->popUntil([first = root->routes().value(0)](Route *route) { return route == first; });
    // A play step given to the list replaces the built-in tour, but the routes have already been
    // popped by then.
    if (play) {
        play(targetKey);
        return;
    }
    auto *tour = new ShowcaseTour(root, root);
    QPointer<ShowcaseTour> guard(tour);
    // Set before start(), so that a finish raised while starting is handled too. Deletion is
    // deferred because the tour itself calls this function, and the guard turns null if the root
    // has already deleted the tour.
    tour->onFinish = [guard] {
        if (guard)
            guard->deleteLater();
    };
    tour->start({targetKey});
}

} // namespace

bool showcasePlayerOpen()
{
    return g_showcasePlayers > 0;
}

OnboardingProgress::OnboardingProgress(QStringList keys, TutorialItemLookup items, QWidget *parent, PlayStep play)
    : QWidget(parent)
{
    QList<TutorialItem> rows;
    for (const QString &key : std::as_const(keys)) {
        // Without a lookup function each key counts as unknown, so a list with keys throws; an
        // empty key list gives just the heading.
        std::optional<TutorialItem> item = items ? items(key) : std::nullopt;
        if (!item)
            throw StateError(QStringLiteral("no tutorial item for the showcase key ") + key);
        rows << *item;
    }
    // Counted only after the lookups. An exception thrown from a constructor skips the destructor,
    // so an increment before the loop would never be taken back when a key is unknown.
    ++g_showcasePlayers;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    addStyledSpacing(this, column, 8);
    auto *heading = new TextLabel(QStringLiteral("Play Showcase"), [] { return boldTextStyle(titleSmallTextStyle()); },
                                  ThemeColor(&themeOnBackgroundColor), this);
    auto *headingBox = new QWidget(this);
    auto *headingLayout = new QVBoxLayout(headingBox);
    headingLayout->addWidget(heading);
    column->addWidget(headingBox);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the width of the viewport, so rows are laid out again on a resize and no
    // horizontal bar is needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleQtWidget(m_scroll->verticalScrollBar());
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    // The boxes are collected with their layouts because the style callback at the end has to set
    // the margins of each one again.
    QList<std::pair<QWidget *, QHBoxLayout *>> rowBoxes;
    QList<std::pair<QWidget *, QHBoxLayout *>> lineBoxes;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TutorialItem &item = rows[i];
        auto *rowBox = new QWidget(list);
        auto *row = new QHBoxLayout(rowBox);
        row->setSpacing(0);
        row->addWidget(new TextLabel(TextSpan::plain(item.shortText), [] { return bodyLargeTextStyle(); },
                                     ThemeColor(&themeOnBackgroundColor), Qt::AlignLeft, rowBox),
                       1);
        addStyledSpacing(rowBox, row, 12);
        QuorinButtonStyle style;
        style.width = 24;
        style.height = 24;
        style.backgroundColor = ThemeColor(&currentPrimaryColor);
        // Half of the 24 sides, which makes the button a circle.
        style.borderRadius = 12;
        style.cursor = Qt::PointingHandCursor;
        auto *playButton = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, rowBox);
        playButton->setChild(new IconView(0xE893, 16, ThemeColor(&themeOnBackgroundColor)));
        // item refers into rows, which ends with this constructor, so the lambda holds its own
        // copies of the key and the play step.
        playButton->onTap = [target = item.targetKey, play] { playShowcaseItem(target, play); };
        row->addWidget(playButton);
        m_play << playButton;
        listLayout->addWidget(rowBox);
        rowBoxes << std::pair{rowBox, row};
        // Separators stand between rows only: three rows get two, and the last row gets none.
        if (i + 1 == rows.size())
            continue;
        auto *lineBox = new QWidget(list);
        auto *lineLayout = new QHBoxLayout(lineBox);
        lineLayout->setSpacing(0);
        auto *line = new QWidget(lineBox);
        // The line has no paint code; it is filled with its palette's window colour, which the
        // style callback sets.
        line->setAutoFillBackground(true);
        lineLayout->addWidget(line);
        listLayout->addWidget(lineBox);
        m_separators << line;
        lineBoxes << std::pair{lineBox, lineLayout};
    }
    addStyledSpacing(list, listLayout, 8);
    // Takes up the spare height, so a short list stays at the top.
    listLayout->addStretch(1);
    m_scroll->setWidget(list);
    // QScrollArea::setWidget() turns automatic background filling on for the widget it receives,
    // so it has to be switched off again after that call; otherwise the list would cover what lies
    // behind it.
    list->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    onStyleChanged(this, [this, headingBox, headingLayout, rowBoxes, lineBoxes] {
        styleMargins(headingBox, headingLayout, QMarginsF(16, 12, 16, 12));
        for (const auto &[box, layout] : rowBoxes)
            styleMargins(box, layout, QMarginsF(16, 12, 16, 12));
        QColor lineColor = themeOutlineVariantColor();
        // The separators use the text's outline colour at a fifth of full opacity.
        lineColor.setAlphaF(0.2);
        for (const auto &[box, layout] : lineBoxes)
            styleMargins(box, layout, QMarginsF(16, 0, 16, 0));
        for (QWidget *line : std::as_const(m_separators)) {
            // The floor of 1 keeps the line visible when a small scale would round its height to
            // 0.
            line->setFixedHeight(std::max(1, ipx(1)));
            QPalette pal = line->palette();
            pal.setColor(QPalette::Window, lineColor);
            line->setPalette(pal);
        }
    });
}

OnboardingProgress::~OnboardingProgress()
{
    // Pairs with the increment in the constructor, which has run for each list that was fully
    // built.
    --g_showcasePlayers;
}

} // namespace quorin::ui
