#pragma once

#include "app/ui/app_theme.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace quorin::ui {

class QuorinButton;
class TextLabel;

// The fill of a mention chip: the scheme's secondary container colour, or its secondary
// colour where the scheme has no container colour.
QColor mentionChipFill();

// A mention inside a chat message: the member's display text on a small rounded chip as
// high as one line of the message's text. A tap opens the direct conversation with the
// member through the message item.
class MessageMentionChip : public QWidget {
    Q_OBJECT
public:
    // `textStyle` must give the size and the line height. `openMentionTarget` receives the
    // member id.
    MessageMentionChip(QString displayText, TextStyle textStyle, QString memberId,
                       std::function<void(const QString &memberId)> openMentionTarget, QWidget *parent = nullptr);

    // The font size times the line height of the text style.
    double chipHeight() const;
    QuorinButton *button() const { return m_button; }
    TextLabel *label() const { return m_label; }

private:
    TextStyle m_style;
    QString m_memberId;
    std::function<void(const QString &)> m_open;
    QuorinButton *m_button;
    TextLabel *m_label;
};

} // namespace quorin::ui
