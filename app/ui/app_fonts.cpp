#include "app/ui/app_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFontDatabase>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <fontconfig/fontconfig.h>

namespace quorin::ui {

namespace {

// Every family the shipped fonts give, whether the system or we provide it.
QStringList &knownFamilies()
{
    static QStringList families;
    return families;
}

void noteFamilies(const QList<ShippedFace> &faces)
{
    for (const ShippedFace &face : faces) {
        if (!knownFamilies().contains(face.family))
            knownFamilies() << face.family;
    }
}

QStringList chain()
{
    // The Latin face first, then CJK, then emoji; the order of the files does not matter.
    static const QStringList preferred = {QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK SC"),
                                          QStringLiteral("Noto Color Emoji")};
    QStringList out;
    for (const QString &family : preferred) {
        if (knownFamilies().contains(family))
            out << family;
    }
    if (out.isEmpty())
        out << QStringLiteral("Noto Sans");
    return out;
}

void registerFiles(const QStringList &files)
{
    for (const QString &file : files) {
        if (QFontDatabase::addApplicationFont(file) < 0)
            qWarning("cannot register the font %s", qPrintable(file));
    }
}

// Runs `job` once, after the first frame of any window is on screen.
class AfterFirstFrame final : public QObject {
public:
    AfterFirstFrame(std::function<void()> job, QObject *parent) : QObject(parent), m_job(std::move(job)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && watched->isWindowType() && static_cast<QWindow *>(watched)->isExposed()
            && m_job) {
            QCoreApplication::instance()->removeEventFilter(this);
            // The frame is drawn while the expose event is handled: run after it.
            QTimer::singleShot(0, this, [this] {
                const std::function<void()> job = std::move(m_job);
                deleteLater();
                job();
            });
        }
        return false;
    }

private:
    std::function<void()> m_job;
};

int registerShippedFonts(const QString &dir, bool deferFallbacks)
{
    const QList<ShippedFace> faces = shippedFaces(dir);
    noteFamilies(faces);
    const AppFontPlan plan = planAppFonts(faces, systemHasFace, deferFallbacks);
    registerFiles(plan.now);
    if (!plan.afterFirstPaint.isEmpty()) {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->installEventFilter(new AfterFirstFrame([files = plan.afterFirstPaint] { registerFiles(files); }, application));
        else
            registerFiles(plan.afterFirstPaint);
    }
    return plan.usable;
}

} // namespace

QList<ShippedFace> shippedFaces(const QString &dir)
{
    if (std::optional<QList<ShippedFace>> listed = readFaceManifest(dir))
        return *std::move(listed);
    return scanShippedFaces(dir);
}

bool isFallbackFace(const ShippedFace &face)
{
    return face.family.contains(QLatin1String("CJK")) || face.family.contains(QLatin1String("Emoji"));
}

AppFontPlan planAppFonts(const QList<ShippedFace> &faces, const std::function<bool(const ShippedFace &)> &systemHas,
                         bool deferFallbacks)
{
    AppFontPlan plan;
    QStringList files;
    for (const ShippedFace &face : faces) {
        if (!files.contains(face.file))
            files << face.file;
    }
    for (const QString &file : std::as_const(files)) {
        bool lacking = false;
        bool fallback = false;
        for (const ShippedFace &face : faces) {
            if (face.file != file)
                continue;
            fallback = fallback || isFallbackFace(face);
            lacking = lacking || face.postScriptName.isEmpty() || !systemHas(face);
        }
        ++plan.usable;
        if (!lacking)
            continue;
        (fallback && deferFallbacks ? plan.afterFirstPaint : plan.now) << file;
    }
    return plan;
}

bool systemHasFace(const ShippedFace &face)
{
    FcPattern *pattern = FcPatternCreate();
    const QByteArray name = face.postScriptName.toUtf8();
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet *found = FcFontList(nullptr, pattern, objects);
    const bool has = found && found->nfont > 0;
    if (found)
        FcFontSetDestroy(found);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return has;
}

int registerAppFonts(const QString &dir)
{
    return registerShippedFonts(dir, false);
}

int startAppFonts(const QString &dir)
{
    return registerShippedFonts(dir, true);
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
