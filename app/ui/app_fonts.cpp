#include "app/ui/app_fonts.h"

#include <QDir>
#include <QFontDatabase>

namespace quorin::ui {

namespace {

QStringList &registeredFamilies()
{
    static QStringList families;
    return families;
}

QStringList chain()
{
    // The Latin face first, then CJK, then emoji; the order of the files does not matter.
    static const QStringList preferred = {QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK SC"),
                                          QStringLiteral("Noto Color Emoji")};
    QStringList out;
    for (const QString &family : preferred) {
        if (registeredFamilies().contains(family))
            out << family;
    }
    if (out.isEmpty())
        out << QStringLiteral("Noto Sans");
    return out;
}

} // namespace

int registerAppFonts(const QString &dir)
{
    int count = 0;
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.ttc")},
                                                  QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(QDir(dir).filePath(file));
        if (id < 0)
            continue;
        ++count;
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            if (!registeredFamilies().contains(family))
                registeredFamilies() << family;
        }
    }
    return count;
}

QStringList appFontFamilies()
{
    return chain();
}

QStringList defaultFontFamilies()
{
    return chain();
}

} // namespace quorin::ui
