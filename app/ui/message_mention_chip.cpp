/*
 * Shows a mention as a filled, tappable chip one text line high. The constructor nests a label in
 * a button, and a tap passes the stored member id to the callback, which does the opening. The
 * button and the label take their height from the same calculation, so they agree.
 */
#include "app/ui/message_mention_chip.h"

#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QVBoxLayout>

namespace quorin::ui {

QColor mentionChipFill()
{
    const ColorScheme &scheme = currentTheme().colorScheme;
    return scheme.secondaryContainer.isValid() ? scheme.secondaryContainer : scheme.secondary;
}

MessageMentionChip::MessageMentionChip(QString displayText, TextStyle textStyle, QString memberId,
                                       std::function<void(const QString &)> openMentionTarget, QWidget *parent)
    : QWidget(parent), m_style(std::move(textStyle)), m_memberId(std::move(memberId)),
      m_open(std::move(openMentionTarget))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QuorinButtonStyle style;
    style.backgroundColor = ThemeColor(&mentionChipFill);
    style.borderRadius = 4;
    style.padding = QMarginsF(4, 0, 4, 0);
    style.height = chipHeight();
    style.alignment = Qt::AlignTop | Qt::AlignLeft;
    style.cursor = Qt::PointingHandCursor;
    style.hitExtension = QMarginsF();
    style.hitExtensionNested = true;
    m_button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, this);
    // The label's style function holds its own copy, so it does not reach back into the chip.
    const TextStyle text = m_style;
    m_label = new TextLabel(std::move(displayText), [text] { return text; }, ThemeColor(&themeSecondaryColor));
    m_button->setChild(m_label);
    m_button->onTap = [this] {
        if (m_open)
            m_open(m_memberId);
    };
    layout->addWidget(m_button);
    onStyleChanged(this, [this] { m_label->setFixedHeight(qRound(px(chipHeight()))); });
}

double MessageMentionChip::chipHeight() const
{
    // A size of 14 with a line height of 1.5 gives 21; with no line height set, the factor is 1
    // and the result is 14.
    return m_style.size * m_style.lineHeight.value_or(1.0);
}

} // namespace quorin::ui
