/*
 * Lays out a title bar in one row and runs the shared pulse of its highlighted buttons. The
 * constructor sends each action through buildAction(), which returns a separator, a plain button
 * or a popup anchor, and gives the title the width that is left. Buttons that should pulse are
 * gathered in m_pulsing on the way, so the animation is started only after both action lists are
 * built. One animation drives them all: each new value calls applyPulse(), which writes the mixed
 * colour into every listed button that still exists.
 */
#include "app/ui/panel_header.h"

#include "app/ui/app_icons.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

namespace quorin::ui {
namespace {

// A bar 2 wide and 16 high with 9 pixels left and right.
class HeaderSeparator : public QWidget {
public:
    explicit HeaderSeparator(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("headerSeparator"));
        styleFixedSize(this, 2 + 9 + 9, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(px(9), 0, px(2), height()), surfaceVariantColor());
    }
};

// An asset image drawn 16 by 16.
class HeaderImage : public QWidget {
public:
    HeaderImage(QString path, QWidget *parent = nullptr) : QWidget(parent), m_path(std::move(path))
    {
        styleFixedSize(this, 16, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A path that starts with a slash is used as it stands; any other is taken relative to
        // assetsDir().
        const QString file = m_path.startsWith(QLatin1Char('/')) ? m_path : assetsDir() + QLatin1Char('/') + m_path;
        // The image is stretched to the widget without keeping its proportions. A file that cannot
        // be loaded gives a null pixmap, and nothing is drawn.
        painter.drawPixmap(rect(), QPixmap(file));
    }

private:
    QString m_path;
};

} // namespace

PanelHeader::PanelHeader(QString title, QList<HeaderAction> leadingActions, QList<HeaderAction> trailingActions,
                         std::optional<ThemeColor> backgroundColor, QWidget *parent)
    : QWidget(parent), m_background(std::move(backgroundColor))
{
    m_pulse = new QVariantAnimation(this);
    m_pulse->setDuration(kPulseMs);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this] { applyPulse(); });
    // Forward then back, for as long as the header lives.
    connect(m_pulse, &QVariantAnimation::finished, this, [this] {
        // The direction must flip before the restart. A backward run starts at the end value, so
        // the colour carries on from where it stopped instead of jumping. A full cycle takes two
        // runs, 2 × 500 = 1000 ms.
        m_pulse->setDirection(m_pulse->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                  : QAbstractAnimation::Forward);
        m_pulse->start();
    });

    styleFixedHeight(this, kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    addStyledSpacing(this, row, 5);
    for (const HeaderAction &action : leadingActions) {
        QWidget *w = buildAction(action, true);
        row->addWidget(w, 0, Qt::AlignVCenter);
        m_leading << w;
    }
    // A side without actions gets 11 more spacing, so the title does not sit at the edge: on the
    // left 5 + 11, plus the title box's margin of 1, makes 17.
    if (leadingActions.isEmpty())
        addStyledSpacing(this, row, 11);
    m_title = new TextLabel(std::move(title), [] { return boldTextStyle(themeTitleMediumStyle()); },
                            ThemeColor(&themeOutlineVariantColor), this);
    m_title->setMaxLines(1);
    // Ignored keeps the text's own width out of the layout, so a long title cannot widen the bar
    // or push the actions out. The box around it expands and takes the free space.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *titleBox = new QWidget(this);
    auto *titleMargin = new QHBoxLayout(titleBox);
    titleMargin->setSpacing(0);
    styleMargins(titleBox, titleMargin, QMarginsF(1, 1, 1, 1));
    titleMargin->addWidget(m_title);
    titleBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(titleBox, 1, Qt::AlignVCenter);
    if (trailingActions.isEmpty())
        addStyledSpacing(this, row, 11);
    for (const HeaderAction &action : trailingActions) {
        QWidget *w = buildAction(action, false);
        row->addWidget(w, 0, Qt::AlignVCenter);
        m_trailing << w;
    }
    addStyledSpacing(this, row, 9);

    // m_pulsing is filled only during construction, so one check is enough. Without pulsing
    // buttons the animation never runs and isPulsing() stays false.
    if (!m_pulsing.isEmpty()) {
        m_pulse->start();
        applyPulse();
    }
    onStyleChanged(this, [this] { update(); });
}

PanelHeader::~PanelHeader() = default;

QColor PanelHeader::pulseColor() const
{
    // Mixes each channel linearly between the two ends. For an opaque primary colour the alpha
    // goes from 0.25 to 1, so t = 0.5 gives 0.25 + 0.75 × 0.5 = 0.625. The primary colour is read
    // again on each call, so a new theme colour shows at the next step.
    const double t = m_pulse->currentValue().toDouble();
    const QColor from = withAlpha(currentPrimaryColor(), 0.25);
    const QColor to = currentPrimaryColor();
    QColor mixed;
    mixed.setRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                  from.blueF() + (to.blueF() - from.blueF()) * t, from.alphaF() + (to.alphaF() - from.alphaF()) * t);
    return mixed;
}

bool PanelHeader::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

void PanelHeader::applyPulse()
{
    const QColor fill = pulseColor();
    for (const QPointer<QuorinButton> &button : std::as_const(m_pulsing)) {
        // The QPointer turns null when its button is destroyed, so a button that goes before the
        // header is skipped.
        if (!button)
            continue;
        // Changes a copy of the button's present style, so size, margin and hover colour stay
        // while the fill is replaced.
        QuorinButtonStyle style = button->style();
        style.backgroundColor = ThemeColor(fill);
        button->setStyle(style);
    }
}

QWidget *PanelHeader::buildAction(const HeaderAction &action, bool leading)
{
    // A separator returns early, so the action's other fields, key and pulse included, have no
    // effect on it.
    if (action.separator)
        return new HeaderSeparator(this);

    QWidget *content = nullptr;
    // When several are set, the icon wins over the image and the image over the child. The child
    // factory is called only if neither of the others is set.
    if (action.icon)
        content = new IconView(*action.icon, 16, action.iconColor.value_or(ThemeColor(&themeOutlineVariantColor)));
    else if (action.imageAsset)
        content = new HeaderImage(*action.imageAsset);
    else if (action.child)
        content = action.child();
    const bool hasContent = action.child && !action.icon && !action.imageAsset;
    // An action without content, or whose factory returned null, still gets a widget of zero size
    // to put in the button.
    if (!content) {
        content = new QWidget;
        content->setFixedSize(0, 0);
    }

    QuorinButtonStyle style;
    // Icons, images and square actions get a fixed width of 32. Custom content sets no width and
    // gets padding of 10 on each side instead.
    if (!hasContent || action.square)
        style.width = 32;
    else
        style.padding = QMarginsF(10, 6, 10, 6);
    style.height = 32;
    style.borderRadius = 6;
    if (action.backgroundColor)
        style.backgroundColor = *action.backgroundColor;
    // The action's own margin counts only on the trailing side; leading actions keep 3 all round.
    style.margin = leading ? QMarginsF(3, 3, 3, 3) : action.margin.value_or(QMarginsF(3, 3, 3, 3));
    if (leading || action.popupContent)
        style.hoverColor = ThemeColor(&themeOutlineVariantColor, 0.1);
    style.cursor = leading && !action.onTap && !action.popupContent ? Qt::ArrowCursor : Qt::PointingHandCursor;

    QWidget *result = nullptr;
    QuorinButton *button = nullptr;
    // A popup takes precedence: onTap is read only in the other branch.
    if (action.popupContent) {
        auto *anchor = new PopupAnchor(content, PopupMenuLocation::bottom, style, ContextMenuActionType::tap, this);
        anchor->content = action.popupContent;
        anchor->width = action.popupWidth.value_or(180);
        anchor->radius = 6;
        anchor->color = action.popupColor;
        anchor->flat = action.flat;
        anchor->options = action.options;
        anchor->build();
        // The anchor goes into the row and carries the key, while its inner button is kept for the
        // pulse, so popup actions can pulse too.
        button = anchor->button();
        result = anchor;
    } else {
        button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, this);
        button->setChild(content);
        button->onTap = action.onTap;
        button->setOptions(action.options);
        result = button;
    }
    if (action.key)
        result->setObjectName(*action.key);
    result->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (action.pulse && button)
        m_pulsing << button;
    return result;
}

void PanelHeader::paintEvent(QPaintEvent *)
{
    if (!m_background)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_background->resolve());
}

} // namespace quorin::ui
