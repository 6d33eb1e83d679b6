#pragma once

#include <QString>
#include <QStringList>

namespace quorin {

// Splits a text into words: between a lower-case letter or digit and a capital, before
// a capital that starts a capitalised word ("HTMLEditor" -> "HTML", "Editor"), and at
// every run of characters other than ASCII letters, digits and the apostrophe. A run at
// either end yields an empty first or last word.
QStringList splitWords(const QString &text);

// "taskTabChange" -> "task_tab_change"
QString toSnakeCase(const QString &text);
// "lightBlue" -> "Light blue"
QString toSentenceCase(const QString &text);

} // namespace quorin
