#pragma once

#include <QString>

namespace quorin {

// The sign-in form's syntactic e-mail check: shorter than 255 characters; a local part
// of at most 64 characters, dot-separated atoms or one quoted string; one "@"; a domain
// of at least two labels whose last is not all digits, or a bracketed IPv4 or IPv6
// literal. Characters beyond ASCII are allowed in atoms and labels.
bool isValidEmailAddress(const QString &address);

} // namespace quorin
