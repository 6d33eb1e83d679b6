#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <utility>

namespace quorin {

// "2.5M", "1.5K", "42", "42.5"; anything that is not a finite number gives "0".
QString formatCompactNumber(double value);

// Removes, in place, every element whose key was already seen; the first element of
// each key stays where it was. Without a key function the element is its own key.
template<typename T, typename KeyOf = std::identity>
QList<T> &distinctBy(QList<T> &list, KeyOf keyOf = {})
{
    using Key = std::decay_t<std::invoke_result_t<KeyOf &, const T &>>;
    QSet<Key> seen;
    list.removeIf([&](const T &element) {
        const Key key = std::invoke(keyOf, element);
        if (seen.contains(key))
            return true;
        seen.insert(key);
        return false;
    });
    return list;
}

// A query entry: the key and the value's printable form.
using QueryEntry = std::pair<QString, QString>;
QueryEntry toQueryEntry(const QString &key, const QVariant &value);
// "key=value" with both sides percent-encoded, so a value can never add entries.
QString formatQueryEntry(const QueryEntry &entry);
// "a=1&b=2", each entry encoded as formatQueryEntry does.
QString joinQueryEntries(const QList<QueryEntry> &entries);
// The address with the entries as its query, encoded.
QUrl withQuery(QUrl url, const QList<QueryEntry> &entries);

} // namespace quorin
