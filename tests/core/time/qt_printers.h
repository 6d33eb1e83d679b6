#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable gtest output for the Qt values these tests compare.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList &texts, std::ostream *os) { *os << '[' << texts.join(", ").toStdString() << ']'; }
inline void PrintTo(const QDateTime &value, std::ostream *os) { *os << value.toString(Qt::ISODateWithMs).toStdString(); }
