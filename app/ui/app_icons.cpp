#include "app/ui/app_icons.h"

#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QDir>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

namespace quorin::ui {

namespace {

QString &assetsFolder()
{
    static QString dir;
    return dir;
}

constexpr char32_t kBrokenImage = 59412;

QPixmap renderSvg(const QString &file, QSizeF logicalSize, double dpr)
{
    QSvgRenderer renderer(file);
    const QSize size = (logicalSize * dpr).toSize();
    QPixmap pixmap(size.isEmpty() ? QSize(1, 1) : size);
    pixmap.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keep the image's aspect ratio inside the box.
        QSizeF drawn = QSizeF(renderer.defaultSize()).scaled(QSizeF(size), Qt::KeepAspectRatio);
        renderer.render(&painter, QRectF(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn));
    }
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace

const QList<IconGlyph> &iconTable()
{
    static const QList<IconGlyph> table = {
    {59394, 0xe5d2, "menu"}, // menu
    {59395, 0xe145, "add"}, // add
    {59399, 0xe5c8, "arrow_forward"}, // transition between two contexts
    {59406, 0xe935, "calendar_today"}, // calendar tab
    {59408, 0xe04b, "videocam"}, // conference
    {59412, 0xe3ad, "broken_image"}, // failed image
    {59413, 0xe2e6, "task_alt"}, // task tab
    {59414, 0xe5ca, "check"}, // tick, confirm
    {59416, 0xe5cd, "close"}, // close dialog
    {59419, 0xe0cb, "chat_bubble_outline"}, // chat tab
    {59420, 0xe5cd, "close"}, // close
    {59423, 0xe5c9, "cancel"}, // cancel
    {59424, 0xe152, "filter_list"}, // sort and filter
    {59430, 0xe14d, "content_copy"}, // duplicate, copy link
    {59431, 0xe2c4, "file_download"}, // download
    {59438, 0xe26c, "notes"}, // description
    {59440, 0xe89e, "open_in_new"}, // open in mail tab
    {59448, 0xea77, "login"}, // the signed-out sign-in button
    {59451, 0xe8ec, "view_column"}, // four-day view
    {59452, 0xe8ec, "view_column"}, // five-day view
    {59462, 0xe836, "radio_button_unchecked"}, // not done
    {59466, 0xe7fc, "people_outline"}, // guests
    {59472, 0xe8fd, "help_outline"}, // answered maybe
    {59475, 0xe88a, "home"}, // home tab
    {59477, 0xe88f, "info_outline"}, // time-saved explanations
    {59481, 0xe0e1, "mail_outline"}, // mail tab, selection
    {59492, 0xe5d3, "more_horiz"}, // more
    {59494, 0xe616, "event_note"}, // calendars, the tour list
    {59498, 0xe87b, "extension"}, // integrations settings
    {59500, 0xe149, "archive"}, // inbox tab, archive
    {59505, 0xe8f0, "view_module"}, // month view
    {59514, 0xe5d3, "more_horiz"}, // more links
    {59522, 0xe2c1, "cloud_off"}, // offline
    {59528, 0xe7f5, "notifications_none"}, // reminders (a bell)
    {59529, 0xe8ed, "view_day"}, // day view
    {59530, 0xe89e, "open_in_new"}, // open
    {59537, 0xf10d, "push_pin"}, // pin
    {59538, 0xe0c8, "location_on"}, // location
    {59539, 0xe039, "play_circle_outline"}, // tour
    {59540, 0xe040, "repeat"}, // repeat
    {59541, 0xe8b5, "schedule"}, // time of day
    {59551, 0xe5cc, "chevron_right"}, // turning chevron
    {59552, 0xe160, "report"}, // report spam
    {59553, 0xe5d5, "refresh"}, // refresh
    {59554, 0xe15e, "reply"}, // reply
    {59555, 0xe15f, "reply_all"}, // reply to all
    {59558, 0xe154, "forward"}, // forward
    {59561, 0xe8b6, "search"}, // search
    {59562, 0xe163, "send"}, // send
    {59563, 0xe429, "tune"}, // general settings, notification preferences, inbox filter
    {59565, 0xe8f4, "visibility"}, // mark as read, quick view
    {59570, 0xe8f3, "view_week"}, // six-day view
    {59579, 0xe5cf, "expand_more"}, // collapsed
    {59580, 0xe5cb, "chevron_left"}, // back, previous day
    {59581, 0xe5cc, "chevron_right"}, // next day
    {59582, 0xe5ce, "expand_less"}, // expanded
    {59584, 0xe5db, "arrow_downward"}, // pull to refresh or load more
    {59585, 0xe5cb, "chevron_left"}, // previous month
    {59586, 0xe5cc, "chevron_right"}, // next month
    {59588, 0xe8ec, "view_column"}, // three-day view
    {59590, 0xe878, "event"}, // date section
    {59592, 0xe8df, "today"}, // today
    {59594, 0xe92e, "delete_outline"}, // delete, disconnect
    {59601, 0xe8e9, "view_agenda"}, // two-day view
    {59606, 0xe88b, "hourglass_empty"}, // waiting for an answer
    {59613, 0xe627, "sync"}, // reconnect
    {59616, 0xe8f3, "view_week"}, // week view
    {59682, 0xe5cf, "expand_more"}, // drop-down
    // The mail editor's toolbar.
    {61696, 0xe245, "format_size"}, // font size
    {61697, 0xe238, "format_bold"}, // bold
    {61698, 0xe23f, "format_italic"}, // italic
    {61699, 0xe249, "format_underlined"}, // underline
    {61700, 0xe23c, "format_color_text"}, // text colour
    {61701, 0xe236, "format_align_left"}, // align left
    {61702, 0xe234, "format_align_center"}, // align centre
    {61703, 0xe237, "format_align_right"}, // align right
    {61704, 0xe235, "format_align_justify"}, // justify
    {61705, 0xe242, "format_list_numbered"}, // numbered list
    {61706, 0xe241, "format_list_bulleted"}, // bulleted list
    {61707, 0xe23e, "format_indent_increase"}, // indent
    {61708, 0xe23d, "format_indent_decrease"}, // outdent
    {61709, 0xe3f4, "image"}, // insert image
    {61710, 0xe226, "attach_file"}, // attach
    {61711, 0xe157, "link"}, // link
    {61712, 0xe155, "gesture"}, // signature
    };
    return table;
}

std::optional<IconGlyph> iconGlyph(char32_t code)
{
    const QList<IconGlyph> &table = iconTable();
    auto it = std::lower_bound(table.begin(), table.end(), code,
                               [](const IconGlyph &g, char32_t c) { return g.code < c; });
    if (it == table.end() || it->code != code)
        return std::nullopt;
    return *it;
}

QFont iconFont(double logicalSize)
{
    QFont font(QString::fromLatin1(kIconFontFamily));
    font.setPointSizeF(std::max(0.5, pixelsToPoints(px(logicalSize))));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void paintIcon(QPainter &painter, const QRectF &box, char32_t code, double logicalSize, const QColor &color)
{
    const std::optional<IconGlyph> glyph = iconGlyph(code);
    const char32_t drawn = glyph ? glyph->glyph : iconGlyph(kBrokenImage)->glyph;
    painter.save();
    painter.setFont(iconFont(logicalSize));
    painter.setPen(color);
    // Icons are never mirrored for right-to-left text.
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&drawn, 1));
    painter.restore();
}

IconView::IconView(char32_t code, std::optional<double> logicalSize, std::optional<ThemeColor> color, QWidget *parent)
    : QWidget(parent), m_code(code), m_size(logicalSize), m_color(std::move(color))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    onStyleChanged(this, [this] {
        setFixedSize(sizeHint());
        update();
    });
}

void IconView::setColor(std::optional<ThemeColor> color)
{
    m_color = std::move(color);
    update();
}

void IconView::setCode(char32_t code)
{
    m_code = code;
    update();
}

QSize IconView::sizeHint() const
{
    const int side = std::max(1, qCeil(px(logicalSize())));
    return QSize(side, side);
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintIcon(painter, QRectF(rect()), m_code, logicalSize(), color());
}

double IconView::logicalSize() const
{
    return m_size.value_or(currentComponents().icons.size);
}

QColor IconView::color() const
{
    return m_color ? m_color->resolve() : currentComponents().icons.color;
}

QString assetsDir()
{
    return assetsFolder();
}

void setAssetsDir(const QString &dir)
{
    assetsFolder() = dir;
}

QPixmap logoPixmap(QSizeF logicalSize, double dpr)
{
    return renderSvg(QDir(assetsDir()).filePath(QStringLiteral("app_icon/logo.svg")), logicalSize, dpr);
}

QString brandFileName(BrandMark mark)
{
    switch (mark) {
    case BrandMark::google: return QStringLiteral("google.svg");
    case BrandMark::gmail: return QStringLiteral("gmail.svg");
    case BrandMark::googleCalendar: return QStringLiteral("googlecalendar.svg");
    case BrandMark::outlook: return QStringLiteral("microsoftoutlook.svg");
    case BrandMark::slack: return QStringLiteral("slack.svg");
    case BrandMark::apple: return QStringLiteral("apple.svg");
    case BrandMark::microsoft: return QStringLiteral("microsoft.svg");
    }
    return {};
}

QPixmap brandPixmap(BrandMark mark, QSizeF logicalSize, double dpr)
{
    return renderSvg(QDir(assetsDir()).filePath(QStringLiteral("brands/") + brandFileName(mark)), logicalSize, dpr);
}

} // namespace quorin::ui
