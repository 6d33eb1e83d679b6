#include "app/shell/time_saved_summary.h"

#include "app/core/state/provider.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/ui/app_icons.h"
#include "app/ui/global_key.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorin::shell {

using namespace quorin::ui;

namespace {
constexpr char32_t kTimeSavedIcon = 59430;
}

GlobalKey &timeSavedWidgetKey()
{
    static GlobalKey key;
    return key;
}

QString timeSavedSummaryText(std::optional<double> totalHours)
{
    const double hours = totalHours && std::isfinite(*totalHours) ? std::max(0.0, *totalHours) : 0.0;
    const qint64 minutes = std::llround(hours * 60);
    const qint64 wholeHours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (wholeHours == 0)
        return QStringLiteral("Saved %1m").arg(rest);
    if (rest == 0)
        return QStringLiteral("Saved %1h").arg(wholeHours);
    return QStringLiteral("Saved %1h %2m").arg(wholeHours).arg(rest);
}

TimeSavedScreen::TimeSavedScreen(state::ProviderContainer &providers, QWidget *parent) : QWidget(parent)
{
    m_label = new TextLabel(QString(), [] { return labelMediumTextStyle(); }, ThemeColor(&themeOnBackgroundColor));
    auto *icon = new IconView(kTimeSavedIcon, 14, ThemeColor(&themeOnBackgroundColor));
    auto *row = new QHBoxLayout(this);
    row->addWidget(icon);
    row->addWidget(m_label);
    onStyleChanged(this, [this, row] {
        row->setContentsMargins(int(px(8)), int(px(4)), int(px(10)), int(px(4)));
        row->setSpacing(int(px(4)));
        setFixedHeight(int(px(28)));
        update();
    });

    const auto show = [this](const state::AsyncValue<LocalPrefEntity> &prefs) {
        const LocalPrefEntity *record = prefs.valueOrNull();
        m_label->setText(timeSavedSummaryText(record ? record->totalSavedTime : std::nullopt));
        updateGeometry();
    };
    show(providers.read(localPrefControllerProvider));
    m_subscription = std::make_unique<state::ProviderSubscription>(providers.listen(
        localPrefControllerProvider,
        [show](const state::AsyncValue<LocalPrefEntity> *, const state::AsyncValue<LocalPrefEntity> &next) { show(next); }));
    // The shell being replaced (a sign-in swaps the whole window) may still show its
    // summary until the next frame: the new one takes the key.
    if (QWidget *held = timeSavedWidgetKey().currentWidget(); held && held != this)
        timeSavedWidgetKey().detach(held);
    timeSavedWidgetKey().attach(this);
}

TimeSavedScreen::~TimeSavedScreen()
{
    timeSavedWidgetKey().detach(this);
}

QString TimeSavedScreen::text() const
{
    return m_label->text();
}

void TimeSavedScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    const double radius = height() / 2.0;
    pill.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(pill, surfaceVariantColor());
}

} // namespace quorin::shell
