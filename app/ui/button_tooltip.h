#pragma once

#include "app/ui/key_router.h"
#include "app/ui/logical_key.h"
#include "app/ui/text_span.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace quorin::ui {

enum class QuorinButtonTooltipLocation { none, top, bottom, left, right, pointer };
QString toString(QuorinButtonTooltipLocation location);

// One action of a button's tooltip: its name and its shortcut keys.
struct QuorinButtonTooltipItem {
    QuorinButtonTooltipItem() = default;
    QuorinButtonTooltipItem(KeyList keys, QString label) : keys(std::move(keys)), label(std::move(label)) {}

    KeyList keys;
    QString label;
    QList<KeyList> alternatives;
    // Runs instead of the button's onTap; its answer is the key event's handled answer.
    std::function<bool()> action;
    // True leaves a matching key event unhandled and stops matching.
    std::function<bool(const KeyEventInfo &)> ignoreWhen;
    std::optional<QString> menuLabel;
};

struct QuorinButtonTooltip {
    QList<QuorinButtonTooltipItem> items;
    std::optional<QuorinButtonTooltipLocation> location;
    std::optional<int> tab;
    bool whileEditing = false;
    // The shortcuts stay live under dialogs and popups (offered after the top route).
    bool windowLevel = false;
    bool whileComposeOpen = false;
    std::optional<QString> shortcutText;
    std::optional<QString> title;
    std::optional<TextSpan> titleSpan;
    bool keepCase = false;
    bool tapOnMount = false;

    QuorinButtonTooltipLocation effectiveLocation() const
    {
        return location.value_or(QuorinButtonTooltipLocation::bottom);
    }
};

// The shadow of tooltips, popups and snacks.
struct BoxShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0;
    double spread = 0;
};
BoxShadow popupShadow();
// Paints `shadow` for a rounded box at `rect` (approximated by stacked translucent rings).
void paintBoxShadow(class QPainter &painter, const QRectF &rect, double radius, const BoxShadow &shadow);

// "Ctrl K / Ctrl J"
QString shortcutLineText(const QuorinButtonTooltipItem &item);
// The tooltip box's text: title, then the free hint or one line per item.
TextSpan tooltipMessage(const QuorinButtonTooltip &tooltip);

// The shortcut matcher. `pressed` is the set of keys held now. Answers nullopt when no
// candidate matches, else the index of the matching item.
std::optional<int> matchShortcut(const QuorinButtonTooltip &tooltip, const QSet<LogicalKey> &pressed);

} // namespace quorin::ui
