#pragma once

#include <QString>

namespace quorin::shell {

// The first `count` user-perceived characters of `text`: a letter with its combining marks
// or a whole emoji sequence counts as one.
QString firstCharacters(const QString &text, int count);
// How many user-perceived characters `text` has.
int characterCount(const QString &text);

} // namespace quorin::shell
