/*
 * Locates the desktop files under the XDG folders, escapes and reads Exec program paths, and edits
 * key files while keeping the lines around a change. An edit runs from readFileIfExists() through
 * KeyFile::parse(), the changes and serialize() to writeFileAtomically(). quoteExecArgument() and
 * execProgram() are a pair: a change to the escapes in one has to be matched in the other. The
 * only state kept between calls is the executable override, which has no lock.
 */
#include "app/core/desktop/desktop_entry.h"

#include "app/core/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quorin::desktop {

namespace {

QString &executableOverride()
{
    static QString path;
    return path;
}

QString xdgFolder(const char *variable, const QString &fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // cleanPath() also drops a trailing slash, so "/data/" gives "/data" and the callers can
    // append "/applications/" without doubling it.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + fallbackUnderHome);
}

} // namespace

QString dataHome()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString configHome()
{
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString desktopEntryPath()
{
    return dataHome() + QStringLiteral("/applications/") + QLatin1String(kDesktopEntryName);
}

QString mimeAppsListPath()
{
    return configHome() + QStringLiteral("/mimeapps.list");
}

QString autostartEntryPath()
{
    return configHome() + QStringLiteral("/autostart/") + QLatin1String(kDesktopEntryName);
}

QString executablePath()
{
    if (!executableOverride().isEmpty())
        return executableOverride();
    return QCoreApplication::applicationFilePath();
}

void setExecutablePath(const QString &path)
{
    executableOverride() = path;
}

// For example, /opt/50%/a$b comes out as "/opt/50%%/a\$b", quotes included. The result is ready to
// stand in the Exec line, so it must not be escaped again as a string value.
QString quoteExecArgument(const QString &argument)
{
    QString quoted;
    quoted.reserve(argument.size() + 8);
    quoted += QLatin1Char('"');
    for (const QChar c : argument) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw FormatError(QStringLiteral("a desktop entry cannot hold a control character in a program path"));
        switch (c.unicode()) {
        case '"':
        case '`':
        case '$':
            quoted += QLatin1Char('\\');
            quoted += c;
            break;
        case '\\':
            // Escaped once inside the quotes, and once more as a string value.
            quoted += QStringLiteral("\\\\\\\\");
            break;
        case '%':
            quoted += QStringLiteral("%%");
            break;
        default:
            quoted += c;
        }
    }
    quoted += QLatin1Char('"');
    return quoted;
}

QString execProgram(const QString &execLine)
{
    // Undo the string-value escapes first, then read the first argument.
    QString line;
    // Four backslashes in the file become two here and one in the quoted pass below. An unknown
    // escape such as \$ keeps its backslash, because that pass still needs it to take the next
    // character literally.
    for (qsizetype i = 0; i < execLine.size(); ++i) {
        const QChar c = execLine.at(i);
        if (c == QLatin1Char('\\') && i + 1 < execLine.size()) {
            const QChar next = execLine.at(++i);
            switch (next.unicode()) {
            case 's': line += QLatin1Char(' '); break;
            case 'n': line += QLatin1Char('\n'); break;
            case 't': line += QLatin1Char('\t'); break;
            case 'r': line += QLatin1Char('\r'); break;
            case '\\': line += QLatin1Char('\\'); break;
            default: line += QLatin1Char('\\'); line += next;
            }
        } else {
            line += c;
        }
    }
    line = line.trimmed();
    QString program;
    if (line.startsWith(QLatin1Char('"'))) {
        // A backslash takes the following character as it is, so an escaped quote does not end the
        // program. For "/opt/a b" %U the loop stops at the second quote and yields /opt/a b.
        qsizetype i = 1;
        for (; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (c == QLatin1Char('"'))
                break;
            if (c == QLatin1Char('\\') && i + 1 < line.size()) {
                program += line.at(++i);
                continue;
            }
            program += c;
        }
        if (i >= line.size())
            return {}; // no closing quote
    } else {
        program = line.section(QLatin1Char(' '), 0, 0);
    }
    // Done last, on the program alone, to undo the doubling of percent signs: "50%%" becomes
    // "50%".
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// A new KeyFile already holds one nameless group, so last() is valid even when lines come before
// the first header. Empty input, as from a file that does not exist, gives just that group.
KeyFile KeyFile::parse(const QByteArray &text)
{
    KeyFile file;
    const QList<QByteArray> rawLines = text.split('\n');
    for (qsizetype i = 0; i < rawLines.size(); ++i) {
        QString lineText = QString::fromUtf8(rawLines.at(i));
        // Carriage returns are dropped and serialize() ends lines with a bare newline, so a file
        // with CRLF endings is written back with LF.
        if (lineText.endsWith(QLatin1Char('\r')))
            lineText.chop(1);
        if (i == rawLines.size() - 1 && lineText.isEmpty())
            break; // the final newline
        const QString trimmed = lineText.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            file.m_groups.append(Group{trimmed.mid(1, trimmed.size() - 2), {}});
            continue;
        }
        Line line;
        line.text = lineText;
        const qsizetype equals = lineText.indexOf(QLatin1Char('='));
        // Comments, blank lines and lines that start with "=" get no key but keep their text, so
        // serialize() still writes them.
        if (!trimmed.startsWith(QLatin1Char('#')) && equals > 0)
            line.key = lineText.left(equals).trimmed();
        file.m_groups.last().lines.append(line);
    }
    return file;
}

QByteArray KeyFile::serialize() const
{
    QByteArray out;
    for (const Group &group : m_groups) {
        if (group.name.isEmpty() && group.lines.isEmpty())
            continue;
        if (!group.name.isEmpty())
            out += '[' + group.name.toUtf8() + "]\n";
        for (const Line &line : group.lines)
            out += line.text.toUtf8() + '\n';
    }
    return out;
}

KeyFile::Group *KeyFile::find(const QString &group)
{
    for (Group &g : m_groups) {
        // The nameless group is skipped, so an empty group name finds nothing.
        if (!g.name.isEmpty() && g.name == group)
            return &g;
    }
    return nullptr;
}

const KeyFile::Group *KeyFile::find(const QString &group) const
{
    return const_cast<KeyFile *>(this)->find(group);
}

bool KeyFile::hasGroup(const QString &group) const
{
    return find(group) != nullptr;
}

QString KeyFile::value(const QString &group, const QString &key) const
{
    if (const Group *g = find(group)) {
        for (const Line &line : g->lines) {
            // Cuts at the first "=" only, so "Exec=env A=1 app" gives "env A=1 app". The first
            // match wins if a key is repeated. A missing key and an empty value look alike here;
            // contains() tells them apart.
            if (line.key == key)
                return line.text.mid(line.text.indexOf(QLatin1Char('=')) + 1).trimmed();
        }
    }
    return {};
}

bool KeyFile::contains(const QString &group, const QString &key) const
{
    if (const Group *g = find(group)) {
        for (const Line &line : g->lines) {
            if (line.key == key)
                return true;
        }
    }
    return false;
}

void KeyFile::setValue(const QString &group, const QString &key, const QString &value)
{
    Group *g = find(group);
    if (!g) {
        // A new group goes after a blank line, as hand-written files have it.
        Group &last = m_groups.last();
        const bool endsBlank = !last.lines.isEmpty() && last.lines.last().text.trimmed().isEmpty();
        if ((!last.name.isEmpty() || !last.lines.isEmpty()) && !endsBlank)
            last.lines.append(Line{});
        // Appending may move the groups in memory, so the reference last must not be used after
        // this, and g is taken from the list afterwards.
        m_groups.append(Group{group, {}});
        g = &m_groups.last();
    }
    const QString text = key + QLatin1Char('=') + value;
    bool replaced = false;
    for (qsizetype i = 0; i < g->lines.size(); ++i) {
        if (g->lines[i].key != key)
            continue;
        // The first line with the key takes the new value and later duplicates go. Stepping i back
        // makes the loop look at the line that moved into the freed place.
        if (replaced) {
            g->lines.removeAt(i--);
        } else {
            g->lines[i].text = text;
            replaced = true;
        }
    }
    if (replaced)
        return;
    // Before any trailing blank lines of the group.
    qsizetype at = g->lines.size();
    // With the lines "A=1" and "", at goes from 2 to 1, so the new key follows "A=1" and the blank
    // line still separates the next group. A comment has text and stops the search.
    while (at > 0 && g->lines[at - 1].key.isEmpty() && g->lines[at - 1].text.trimmed().isEmpty())
        --at;
    g->lines.insert(at, Line{key, text});
}

void KeyFile::remove(const QString &group, const QString &key)
{
    // Drops every duplicate of the key; the group's header stays even when no lines are left.
    if (Group *g = find(group))
        g->lines.removeIf([&key](const Line &line) { return line.key == key; });
}

QStringList KeyFile::keys(const QString &group) const
{
    QStringList result;
    if (const Group *g = find(group)) {
        for (const Line &line : g->lines) {
            if (!line.key.isEmpty())
                result << line.key;
        }
    }
    return result;
}

QByteArray readFileIfExists(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    // A file that exists but cannot be opened must not pass for an empty one, or a caller that
    // edits and writes back would lose its contents.
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

void writeFileAtomically(const QString &path, const QByteArray &contents)
{
    const QString folder = QFileInfo(path).absolutePath();
    // QSaveFile puts its temporary file beside the target, so the folder has to exist before
    // open().
    if (!QDir().mkpath(folder))
        throw StateError(QStringLiteral("cannot create %1").arg(folder));
    QSaveFile file(path);
    // The steps run left to right and stop at the first failure. After a short write commit() is
    // not reached, and the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
        throw StateError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace quorin::desktop
