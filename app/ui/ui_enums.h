/*
 * Declares small UI enums and their text forms: toString names type and value, as in
 * "Gravity.leftTop", while valueName covers just Gravity and FocusType.
 */
#pragma once

#include <QString>

namespace quorin::ui {

enum class Gravity { top, bottom, left, right, center, leftTop, leftBottom, rightTop, rightBottom };
enum class Focus { master, details };
enum class DetailsAppBarSize { small, large };
// With a single value, toString returns a fixed text; a second value needs a choice there.
enum class Suggestion { expand };
enum class SuggestionDirection { down };
enum class FocusType { none, to, cc, bcc, subject, body };

QString toString(Gravity value);
QString toString(Focus value);
QString toString(DetailsAppBarSize value);
QString toString(Suggestion value);
QString toString(SuggestionDirection value);
QString toString(FocusType value);

// The bare value name ("leftTop"), as stored.
QString valueName(Gravity value);
QString valueName(FocusType value);

} // namespace quorin::ui
