#pragma once

#include "app/shell/update_gate_case.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::ui {
class QuorinButton;
class TextLabel;
} // namespace quorin::ui

namespace quorin::shell {

class GlobalConfigStream;

// A card over the whole window asking for an update or for the web runtime. It covers its
// parent and stays hidden while neither is needed; there is no way to dismiss it.
class UpdateGate : public QWidget {
    Q_OBJECT
public:
    UpdateGate(state::ProviderContainer &providers, QWidget *parent = nullptr);
    ~UpdateGate() override;

    GateCase gateCase() const { return m_case; }
    ui::QuorinButton *button() const { return m_button; }
    QString titleText() const;
    QString messageText() const;
    QRect cardRect() const;

    // Whether Qt WebEngine can start here; replaced by tests. Asked once, after the gate
    // was made, never by creating a web view. A runtime that cannot start counts as not
    // installed unless the problem probe names the cause.
    static void setRuntimeProbe(std::function<bool()> probe);
    static void setRuntimeProblemProbe(std::function<RuntimeProblem()> probe);
    RuntimeProblem runtimeProblem() const { return m_runtimeProblem.value_or(RuntimeProblem::none); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void evaluate();
    void onButtonPressed();
    void layoutCard();

    state::ProviderContainer &m_providers;
    QPointer<GlobalConfigStream> m_stream;
    std::optional<qint64> m_runningBuild;
    // Unknown until the probe has answered; meanwhile the runtime counts as present.
    std::optional<RuntimeProblem> m_runtimeProblem;
    GateCase m_case = GateCase::none;
    QWidget *m_card;
    ui::TextLabel *m_title;
    ui::TextLabel *m_message;
    ui::QuorinButton *m_button;
    ui::TextLabel *m_caption;
};

} // namespace quorin::shell
