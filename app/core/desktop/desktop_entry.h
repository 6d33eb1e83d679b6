#pragma once

#include <QString>
#include <QStringList>

namespace quorin::desktop {

// The file name of the application's desktop entry, shared by the link-scheme handler,
// the autostart entry and the launcher badge.
inline constexpr char kDesktopEntryName[] = "quorin.desktop";
inline constexpr char kApplicationName[] = "Quorin";

// Folders from the XDG variables (a relative value is ignored, as the base-directory
// rules say), falling back to the folders under HOME.
QString dataHome();
QString configHome();

QString desktopEntryPath();  // <data home>/applications/quorin.desktop
QString mimeAppsListPath();  // <config home>/mimeapps.list
QString autostartEntryPath(); // <config home>/autostart/quorin.desktop

// The program that launches the application: the running executable unless overridden.
QString executablePath();
void setExecutablePath(const QString &path); // empty restores the running executable

// One argument of an Exec line, always double-quoted, with the escapes of the desktop
// entry format ('"', '`', '$' and '\' inside quotes, '%' doubled, then '\' of the
// string value). Throws FormatError for text with control characters.
QString quoteExecArgument(const QString &argument);

// The program path out of an Exec line written by quoteExecArgument() (or unquoted);
// empty when the line cannot be read.
QString execProgram(const QString &execLine);

// A desktop entry or mimeapps file as ordered groups of ordered key lines, so that a
// change keeps every line it does not touch.
class KeyFile {
public:
    static KeyFile parse(const QByteArray &text);
    QByteArray serialize() const;

    bool hasGroup(const QString &group) const;
    QString value(const QString &group, const QString &key) const;
    bool contains(const QString &group, const QString &key) const;
    void setValue(const QString &group, const QString &key, const QString &value);
    void remove(const QString &group, const QString &key);
    QStringList keys(const QString &group) const;

private:
    struct Line {
        QString key; // empty for comments and blank lines
        QString text;
    };
    struct Group {
        QString name; // empty for lines before the first group
        QList<Line> lines;
    };
    Group *find(const QString &group);
    const Group *find(const QString &group) const;
    QList<Group> m_groups{Group{}};
};

// Reads a file as bytes; empty when it does not exist. Throws StateError when it exists
// but cannot be read.
QByteArray readFileIfExists(const QString &path);
// Writes atomically (through a temporary file), creating the folder. Throws StateError.
void writeFileAtomically(const QString &path, const QByteArray &contents);

} // namespace quorin::desktop
