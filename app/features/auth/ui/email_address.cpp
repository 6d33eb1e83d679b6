#include "app/features/auth/ui/email_address.h"

#include <QHostAddress>
#include <QStringList>

namespace quorin {

namespace {

bool isAtomChar(QChar c)
{
    if (c.unicode() > 127)
        return c.isLetterOrNumber() || c.isMark() || c.isSymbol() || c.isPunct();
    if (c.isLetterOrNumber())
        return true;
    static const QString specials = QStringLiteral("!#$%&'*+/=?^_`{|}~-");
    return specials.contains(c);
}

bool isDotAtoms(const QString &local)
{
    if (local.isEmpty())
        return false;
    const QStringList atoms = local.split(u'.');
    for (const QString &atom : atoms) {
        if (atom.isEmpty())
            return false;
        for (QChar c : atom) {
            if (!isAtomChar(c))
                return false;
        }
    }
    return true;
}

bool isQuotedString(const QString &local)
{
    if (local.size() < 2 || !local.startsWith(u'"') || !local.endsWith(u'"'))
        return false;
    for (qsizetype i = 1; i + 1 < local.size(); ++i) {
        const QChar c = local.at(i);
        if (c == u'\\') {
            if (i + 2 >= local.size())
                return false;
            ++i;
            continue;
        }
        if (c == u'"' || c.unicode() < 32 || c.unicode() == 127)
            return false;
    }
    return true;
}

bool isLabel(const QString &label)
{
    if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
        return false;
    for (QChar c : label) {
        if (c == u'-' || (c.unicode() < 128 && c.isLetterOrNumber()))
            continue;
        if (c.unicode() > 127 && (c.isLetterOrNumber() || c.isMark()))
            continue;
        return false;
    }
    return true;
}

bool isDomain(const QString &domain)
{
    if (domain.startsWith(u'[') && domain.endsWith(u']')) {
        QString literal = domain.mid(1, domain.size() - 2);
        const bool v6 = literal.startsWith(QStringLiteral("IPv6:"), Qt::CaseInsensitive);
        if (v6)
            literal = literal.mid(5);
        QHostAddress address;
        if (!address.setAddress(literal))
            return false;
        return v6 ? address.protocol() == QAbstractSocket::IPv6Protocol
                  : address.protocol() == QAbstractSocket::IPv4Protocol && literal.count(u'.') == 3;
    }
    const QStringList labels = domain.split(u'.');
    if (labels.size() < 2)
        return false;
    for (const QString &label : labels) {
        if (!isLabel(label))
            return false;
    }
    bool allDigits = true;
    for (QChar c : labels.last())
        allDigits = allDigits && c.isDigit();
    return !allDigits;
}

} // namespace

bool isValidEmailAddress(const QString &address)
{
    if (address.isEmpty() || address.size() >= 255)
        return false;
    const qsizetype at = address.lastIndexOf(u'@');
    if (at <= 0 || at == address.size() - 1)
        return false;
    const QString local = address.left(at);
    const QString domain = address.mid(at + 1);
    if (local.size() > 64)
        return false;
    if (!(isDotAtoms(local) || isQuotedString(local)))
        return false;
    return isDomain(domain);
}

} // namespace quorin
