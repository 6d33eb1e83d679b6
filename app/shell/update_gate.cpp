#include "app/shell/update_gate.h"

#include "app/core/backend/backend_start.h"
#include "app/core/start_task.h"
#include "app/core/state/provider.h"
#include "app/core/update/update_checker.h"
#include "app/core/webview/webview_environment.h"
#include "app/features/auth/application/auth_backend_client.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "app/shell/global_config_stream.h"
#include "app/ui/button_tooltip.h"
#include "app/ui/key_router.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/text_span.h"
#include "app/ui/ui_metrics.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quorin::shell {

using namespace quorin::ui;

namespace {

std::function<bool()> &runtimeProbe()
{
    static std::function<bool()> probe;
    return probe;
}

std::function<RuntimeProblem()> &runtimeProblemProbe()
{
    static std::function<RuntimeProblem()> probe;
    return probe;
}

RuntimeProblem probeRuntime()
{
    if (runtimeProblemProbe())
        return runtimeProblemProbe()();
    if (runtimeProbe())
        return runtimeProbe()() ? RuntimeProblem::none : RuntimeProblem::notInstalled;
    switch (webview::webEngineProblem()) {
    case webview::WebEngineProblem::none: return RuntimeProblem::none;
    case webview::WebEngineProblem::notInstalled: return RuntimeProblem::notInstalled;
    case webview::WebEngineProblem::noOpenGL: return RuntimeProblem::noOpenGL;
    case webview::WebEngineProblem::sandboxAsRoot: return RuntimeProblem::sandboxAsRoot;
    }
    return RuntimeProblem::notInstalled;
}

constexpr double kCardMaxWidth = 320;
constexpr double kCardInsetH = 16;
constexpr double kCardInsetV = 24;

} // namespace

void UpdateGate::setRuntimeProbe(std::function<bool()> probe)
{
    runtimeProbe() = std::move(probe);
}

void UpdateGate::setRuntimeProblemProbe(std::function<RuntimeProblem()> probe)
{
    runtimeProblemProbe() = std::move(probe);
}

UpdateGate::UpdateGate(state::ProviderContainer &providers, QWidget *parent) : QWidget(parent), m_providers(providers)
{
    hide();
    // Nothing behind the gate works, the window's own shortcuts included.
    KeyRouter::instance().addBlocker(this);
    m_card = new QWidget(this);
    m_title = new TextLabel(TextSpan(), [] { return boldTextStyle(themeTitleMediumStyle()); },
                            ThemeColor(&themeOnBackgroundColor), Qt::AlignLeft, m_card);
    m_message = new TextLabel(TextSpan(), [] { return bodyMediumTextStyle(); }, ThemeColor(&secondaryTextColor),
                              Qt::AlignLeft, m_card);
    QuorinButtonStyle style;
    style.height = 36;
    style.borderRadius = 8;
    style.padding = QMarginsF(8, 5, 8, 5);
    style.backgroundColor = ThemeColor(&currentPrimaryColor);
    style.cursor = Qt::PointingHandCursor;
    m_button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, m_card);
    m_caption = new TextLabel(QString(), [] { return labelLargeTextStyle(); }, ThemeColor(&themeOnPrimaryColor));
    m_button->setChild(m_caption);
    m_button->onTap = [this] { onButtonPressed(); };

    auto *column = new QVBoxLayout(m_card);
    column->setSpacing(0);
    column->addWidget(m_title);
    column->addSpacing(12);
    column->addWidget(m_message);
    column->addSpacing(16);
    column->addWidget(m_button);
    onStyleChanged(this, [this, column] {
        column->setContentsMargins(int(px(kCardInsetH)), int(px(kCardInsetV)), int(px(kCardInsetH)),
                                   int(px(kCardInsetV)));
        layoutCard();
        update();
    });

    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }

    m_runningBuild = runningBuildNumber(m_providers.read(backend::packageInfoProvider).buildNumber);
    // No client yet: no stream, and only the runtime can block. Signed out there is no
    // realtime connection to keep: the stream is the signed-in window's (a sign-in builds
    // the shell, and this gate, again).
    const QPointer<backend::BackendClient> client = m_providers.read(authBackendClientProvider);
    if (client && isRealUser(m_providers.read(authControllerProvider))) {
        m_stream = new GlobalConfigStream(client, this);
        connect(m_stream, &GlobalConfigStream::rowsChanged, this, [this] { evaluate(); });
    }
    // The probe answers after the gate is up, as an asynchronous query would.
    QTimer::singleShot(0, this, [this] {
        m_runtimeProblem = probeRuntime();
        evaluate();
    });
    evaluate();
}

UpdateGate::~UpdateGate() = default;

QString UpdateGate::titleText() const
{
    return m_title->text();
}

QString UpdateGate::messageText() const
{
    return m_message->text();
}

QRect UpdateGate::cardRect() const
{
    return m_card->geometry();
}

void UpdateGate::evaluate()
{
    const UpdateEntity update = m_stream ? updateEntityFromRows(m_stream->rows()) : UpdateEntity{};
    m_case = gateCaseFor(m_runningBuild, update, m_runtimeProblem.value_or(RuntimeProblem::none) != RuntimeProblem::none);
    if (m_case == GateCase::none) {
        hide();
        return;
    }
    const GateTexts texts = gateTexts(m_case, runtimeProblem());
    m_title->setSpan(TextSpan::plain(texts.title));
    m_message->setSpan(TextSpan::plain(texts.message));
    m_caption->setText(texts.button);
    m_button->setVisible(!texts.button.isEmpty());
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    layoutCard();
    show();
    raise();
}

void UpdateGate::onButtonPressed()
{
    if (m_case != GateCase::updateRequired)
        return;
    startTask(update::appUpdateChecker().checkNow(), "checking for updates");
}

void UpdateGate::layoutCard()
{
    const double width = std::min(double(this->width()) - px(72), px(kCardMaxWidth));
    const int cardWidth = std::max(0, int(width));
    const int cardHeight = m_card->layout()->heightForWidth(cardWidth) > 0 ? m_card->layout()->heightForWidth(cardWidth)
                                                                           : m_card->sizeHint().height();
    m_card->setGeometry((this->width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);
}

bool UpdateGate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        if (isVisible())
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

void UpdateGate::resizeEvent(QResizeEvent *)
{
    layoutCard();
}

void UpdateGate::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 127));
    const QRectF card = m_card->geometry();
    const double radius = px(12);
    paintBoxShadow(painter, card, radius, BoxShadow{QColor(0, 0, 0, 64), QPointF(0, px(4)), px(12), 0});
    QPainterPath path;
    path.addRoundedRect(card, radius, radius);
    painter.fillPath(path, schemeBackgroundColor());
}

} // namespace quorin::shell
