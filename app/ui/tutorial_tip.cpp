/*
 * Builds and paints the tutorial cards and records which of them the user has seen. A table
 * indexed by the tip's kind supplies the texts, picture, button label and optional marker, and the
 * small lookup functions turn its entries into Qt strings. The constructor lays the card out and
 * keeps its fixed size in step with style changes, while paintEvent draws the background and
 * picture. Seen markers are saved through the host along two paths: the button handler for the
 * drag-and-drop tip, and the destructor for the popup kinds. Neither path does anything without a
 * host that reports a real user.
 */
#include "app/ui/tutorial_tip.h"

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
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

namespace quorin::ui {

namespace {

// These lengths are used twice, once by the layout helpers and once in the height sum at the end
// of the constructor. A gap added in one place has to be added in the other, or the fixed height
// no longer fits the content.
constexpr double kTipWidth = 232;
constexpr double kPadding = 12;
constexpr double kTitleGap = 4;
constexpr double kButtonGap = 12;

// An empty image means the tip has no picture, and an empty body leaves that label blank. A null
// marker means there is nothing to add to the done list, which differs from an empty string.
struct TipTexts {
    const char *name;
    const char *title;
    const char *body;
    const char *image;
    const char *button;
    const char *marker;
};

// In the order of FeatureTutorialType.
constexpr TipTexts kTips[] = {
    {"inboxIntegration", "This is your Inbox", "This is where all your messages from Mail and Chats come together.",
     "assets/images/tutorial_inbox.png", "Set up integrations", nullptr},
    {"inboxDragAndDrop", "Drag and drop task creation",
     "Drag an issue from your Inbox to create a task or event instantly.", "assets/images/tutorial_inbox_drag.png",
     "Got it", "desktopInboxDrag"},
    {"gcalPermission", "Grant full access to sync your calendar",
     "On the next screen, make sure to check all permission boxes. These permissions are required to manage your "
     "calendar events in Quorin.",
     "assets/images/tutorial_integration_google_calendar.png", "Continue", "desktopGcalPermission"},
    {"gmailPermission", "Grant full access to connect your Gmail",
     "On the next screen, make sure to check all permission boxes. These permissions are required to manage your "
     "emails in Quorin.",
     "assets/images/tutorial_integration_gmail.png", "Continue", "desktopGmailPermission"},
    {"inboxFilter", "Control what appears in your Inbox", "Use inbox filter to choose which messages show up.", "",
     "Got it", "desktopInboxFilter"},
    {"timeSaved", "Switch less. Save more.",
     "Every context switch drains focus and costs about 9.5 minutes and real dollars. Stay inside Quorin and watch "
     "minutes and money stack up in Time Saved.",
     "assets/images/tutorial_time_saved.png", "Show my savings", "timeSaved"},
    {"timeSavedShare", "Image copied to clipboard", "", "", "Continue", "timeSavedShare"},
    {"createTaskFromMail", "Turn mails into tasks", "Use the Create task button to directly create a task from Mail.",
     "", "Got it", nullptr},
};

// The enum value is used directly as the row number, without a range check. A new kind therefore
// needs a row at the same position, and reordering either side alone would show the wrong texts.
const TipTexts &texts(FeatureTutorialType kind)
{
    return kTips[static_cast<int>(kind)];
}

// A named function because ThemeColor is given its address; the constructor uses it as the text
// colour of the body label.
QColor schemeShadowColor()
{
    return currentTheme().colorScheme.shadow;
}

// Does nothing when there is no root host.
void closeTopRoute()
{
    if (RootHost *root = UiGlobals::rootHost())
        root->pop();
}

} // namespace

QString toString(FeatureTutorialType kind)
{
    return QStringLiteral("FeatureTutorialType.") + QLatin1String(texts(kind).name);
}

QString tutorialTipTitle(FeatureTutorialType kind)
{
    return QString::fromUtf8(texts(kind).title);
}

QString tutorialTipBody(FeatureTutorialType kind)
{
    return QString::fromUtf8(texts(kind).body);
}

QString tutorialTipImage(FeatureTutorialType kind)
{
    return QString::fromLatin1(texts(kind).image);
}

QString tutorialTipButtonLabel(FeatureTutorialType kind)
{
    return QString::fromUtf8(texts(kind).button);
}

// Tips without a marker give nullopt, so callers must check before dereferencing unless the kind
// is known to have one.
std::optional<QString> tutorialTipMarker(FeatureTutorialType kind)
{
    if (!texts(kind).marker)
        return std::nullopt;
    return QString::fromLatin1(texts(kind).marker);
}

// Appends the marker and drops repeats in one pass, keeping first occurrences in order. For
// example, the list a, b, a with marker b becomes a, b. Adding a marker that is already present
// therefore leaves a list without repeats unchanged.
QStringList withTutorialMarker(const QStringList &doneList, const QString &marker)
{
    QStringList result;
    for (const QString &value : doneList + QStringList{marker}) {
        if (!result.contains(value))
            result.append(value);
    }
    return result;
}

TutorialTip::TutorialTip(FeatureTutorialType kind, std::shared_ptr<TutorialTipHost> host,
                         std::function<void()> onContinue, std::optional<QString> body, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_host(std::move(host)), m_onContinue(std::move(onContinue)),
      m_body(std::move(body))
{
    setAttribute(Qt::WA_NoSystemBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const QString image = tutorialTipImage(kind);
    // Table paths begin with "assets/", which is cut off because assetsDir() takes its place:
    // "assets/images/tutorial_inbox.png" becomes assetsDir() followed by
    // "/images/tutorial_inbox.png".
    const QString imagePath = image.isEmpty() ? QString() : assetsDir() + u'/' + image.mid(QStringLiteral("assets/").size());
    // The picture is shown when the asset is shipped; without it the card starts at its text.
    QWidget *pictureView = nullptr;
    if (!imagePath.isEmpty() && QFile::exists(imagePath)) {
        const QPixmap pixmap(imagePath);
        pictureView = new QWidget(this);
        pictureView->setObjectName(QStringLiteral("tutorialTipPicture"));
        column->addWidget(pictureView);
        // The height follows the picture's proportions at the card's width: a 464 by 300 pixmap
        // gives 232 * 300 / 464 = 150. The max avoids a division by zero when the file exists but
        // cannot be decoded, in which case the height is 0.
        styleFixedSize(pictureView, kTipWidth, kTipWidth * pixmap.height() / std::max(1, pixmap.width()));
        // The child widget just reserves the space. Its pixmap travels as a dynamic property,
        // which paintEvent finds through the object name and draws itself, so that the card's
        // rounded clip also cuts the picture's corners.
        pictureView->setProperty("pixmap", pixmap);
    }

    auto *block = new QWidget(this);
    auto *inner = new QVBoxLayout(block);
    inner->setSpacing(0);
    styleMargins(block, inner, QMarginsF(kPadding, kPadding, kPadding, kPadding));
    auto *title = new TextLabel(TextSpan::plain(tutorialTipTitle(kind)),
                                [] { return boldTextStyle(bodyMediumTextStyle()); },
                                ThemeColor(&themeOutlineVariantColor), Qt::AlignHCenter, block);
    auto *bodyLabel = new TextLabel(TextSpan::plain(bodyText()), [] { return bodyMediumTextStyle(); },
                                    ThemeColor(&schemeShadowColor), Qt::AlignHCenter, block);
    title->setObjectName(QStringLiteral("tutorialTipTitle"));
    bodyLabel->setObjectName(QStringLiteral("tutorialTipBody"));
    inner->addWidget(title);
    addStyledSpacing(block, inner, kTitleGap);
    inner->addWidget(bodyLabel);
    addStyledSpacing(block, inner, kButtonGap);

    QuorinButtonStyle style;
    style.padding = QMarginsF(12, 7, 12, 7);
    style.backgroundColor = ThemeColor(&currentPrimaryColor);
    style.borderRadius = 4;
    style.cursor = Qt::PointingHandCursor;
    // These two kinds get a set button width; for the others style.width keeps its default.
    if (kind == FeatureTutorialType::inboxDragAndDrop || kind == FeatureTutorialType::inboxFilter)
        style.width = 80;
    m_button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, block);
    m_button->setChild(new TextLabel(tutorialTipButtonLabel(kind), [] { return bodyMediumTextStyle(); },
                                     ThemeColor(&themeOnPrimaryColor)));
    // Capturing this is fine here because the button is a descendant of the tip and is destroyed
    // with it.
    m_button->onTap = [this] { onButtonPressed(); };
    inner->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addWidget(block);
    // Runs after the margins, gaps and picture size above have followed the change. The
    // height is summed from the parts themselves: the layouts' own height-for-width answers
    // are cached and still hold the previous zoom or text scale at this moment.
    onStyleChanged(this, [this, pictureView, title, bodyLabel] {
        const int width = ipx(kTipWidth);
        const int padding = ipx(kPadding);
        // Labels wrap inside the padding, so their heights must be asked for at the inner width.
        // Where ipx leaves lengths unchanged that is 232 - 24 = 208.
        const int textWidth = width - 2 * padding;
        int height = pictureView ? pictureView->height() : 0;
        // With no picture, a title of 20, a body of 40 and a button of 30, and unscaled lengths,
        // the sum is 12 + 20 + 4 + 40 + 12 + 30 + 12 = 130.
        height += padding + title->heightForWidth(textWidth) + ipx(kTitleGap) + bodyLabel->heightForWidth(textWidth)
                + ipx(kButtonGap) + m_button->sizeHint().height() + padding;
        setFixedSize(width, height);
        update();
    });

    auto *shadow = new QGraphicsDropShadowEffect(this);
    // Alpha 51 of 255 is black at 20 percent, and the offset below moves the shadow 4 pixels down.
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(16);
    setGraphicsEffect(shadow);
}

TutorialTip::~TutorialTip()
{
    // Popup tips are seen once they leave the screen, whichever way they were closed.
    if (!m_host || !m_host->isRealUser())
        return;
    const FeatureTutorialType kind = m_kind;
    // Being destroyed does not count as seen for these two. The drag-and-drop tip is marked by its
    // button instead, and the inbox integration tip has no marker.
    if (kind == FeatureTutorialType::inboxIntegration || kind == FeatureTutorialType::inboxDragAndDrop)
        return;
    std::shared_ptr<TutorialTipHost> host = m_host;
    const QStringList doneList = host->tutorialDoneList();
    // The save runs on a later turn of the event loop, when this tip is gone. The lambda therefore
    // captures no this, holds its own shared reference to the host, and uses the application
    // object as its context.
    UiClock::instance().singleShot(0, QCoreApplication::instance(), [host, kind, doneList] {
        // This kind has no marker in the table; the host records it through a call of its own.
        if (kind == FeatureTutorialType::createTaskFromMail) {
            host->markCreateTaskFromMailDone();
            return;
        }
        if (std::optional<QString> marker = tutorialTipMarker(kind))
            host->saveTutorialDoneList(withTutorialMarker(doneList, *marker));
    });
}

// A body passed to the constructor wins even when it is an empty string; the table text is used
// when none was given.
QString TutorialTip::bodyText() const
{
    return m_body ? *m_body : tutorialTipBody(m_kind);
}

// Chooses the button's effect by kind. Opening the integration settings neither closes a route nor
// saves a marker here, and the drag-and-drop tip saves its marker without closing anything itself.
// The remaining kinds pop the top route, and their markers follow from the destructor.
void TutorialTip::onButtonPressed()
{
    if (!m_host || !m_host->isRealUser())
        return;
    switch (m_kind) {
    case FeatureTutorialType::inboxIntegration:
        m_host->openIntegrationSettings();
        break;
    case FeatureTutorialType::inboxDragAndDrop:
        // Dereferencing is valid because the table row for this kind has a marker.
        m_host->saveTutorialDoneList(withTutorialMarker(m_host->tutorialDoneList(), *tutorialTipMarker(m_kind)));
        break;
    case FeatureTutorialType::gcalPermission:
    case FeatureTutorialType::gmailPermission:
    case FeatureTutorialType::timeSavedShare:
    // The callback is copied to a local because popping the route can destroy the tip along with
    // m_onContinue. An unset callback simply closes the popup.
    case FeatureTutorialType::timeSaved: {
        // The popup (and this tip with it) goes first; the continuation must not touch it.
        std::function<void()> next = m_onContinue;
        closeTopRoute();
        if (next)
            next();
        break;
    }
    case FeatureTutorialType::inboxFilter:
    case FeatureTutorialType::createTaskFromMail:
        closeTopRoute();
        break;
    }
}

void TutorialTip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect(), px(8), px(8));
    // The clip has to be set before anything is drawn, since it rounds the corners of both the
    // fill and the picture.
    painter.setClipPath(clip);
    painter.fillRect(rect(), themeOutlineColor());
    if (QWidget *picture = findChild<QWidget *>(QStringLiteral("tutorialTipPicture"))) {
        const QPixmap pixmap = picture->property("pixmap").value<QPixmap>();
        const QRectF box = picture->geometry();
        // Expanding makes the picture cover the box completely even when rounding to whole pixels
        // has shifted the box's proportions a little. A square pixmap in a 232 by 150 box, for
        // instance, would be scaled to 232 by 232 and reach 41 past the top and bottom once
        // centred.
        const QSizeF size = QSizeF(pixmap.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        QRectF source(QPointF(), size);
        source.moveCenter(box.center());
        // Despite its name, source is the rectangle drawn into; the last argument selects the
        // whole pixmap as what is read.
        painter.drawPixmap(source, pixmap, pixmap.rect());
    }
}

} // namespace quorin::ui
