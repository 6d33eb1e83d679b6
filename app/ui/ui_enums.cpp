/*
 * Turns UI enum values into text in two forms: valueName gives the bare name, and toString puts
 * the enum's name and a dot before it. The Gravity and FocusType overloads of toString build on
 * valueName, so changing a name there changes both forms.
 */
#include "app/ui/ui_enums.h"

namespace quorin::ui {

QString valueName(Gravity value)
{
    // There is no default case, so a compiler that checks switches over enums can point out a
    // value added without a name.
    switch (value) {
    case Gravity::top: return QStringLiteral("top");
    case Gravity::bottom: return QStringLiteral("bottom");
    case Gravity::left: return QStringLiteral("left");
    case Gravity::right: return QStringLiteral("right");
    case Gravity::center: return QStringLiteral("center");
    case Gravity::leftTop: return QStringLiteral("leftTop");
    case Gravity::leftBottom: return QStringLiteral("leftBottom");
    case Gravity::rightTop: return QStringLiteral("rightTop");
    case Gravity::rightBottom: return QStringLiteral("rightBottom");
    }
    // Reached only by a number cast to Gravity that matches no value; toString then gives
    // "Gravity." with nothing after the dot.
    return {};
}

QString valueName(FocusType value)
{
    switch (value) {
    case FocusType::none: return QStringLiteral("none");
    case FocusType::to: return QStringLiteral("to");
    case FocusType::cc: return QStringLiteral("cc");
    case FocusType::bcc: return QStringLiteral("bcc");
    case FocusType::subject: return QStringLiteral("subject");
    case FocusType::body: return QStringLiteral("body");
    }
    return {};
}

QString toString(Gravity value) { return QStringLiteral("Gravity.") + valueName(value); }
QString toString(Focus value)
{
    return QStringLiteral("Focus.") + (value == Focus::master ? QStringLiteral("master") : QStringLiteral("details"));
}
QString toString(DetailsAppBarSize value)
{
    return QStringLiteral("DetailsAppBarSize.")
         + (value == DetailsAppBarSize::small ? QStringLiteral("small") : QStringLiteral("large"));
}
QString toString(Suggestion) { return QStringLiteral("Suggestion.expand"); }
QString toString(SuggestionDirection) { return QStringLiteral("SuggestionDirection.down"); }
QString toString(FocusType value) { return QStringLiteral("FocusType.") + valueName(value); }

} // namespace quorin::ui
