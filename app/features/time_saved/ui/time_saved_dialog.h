#pragma once

// The Time Saved dialog: the all-time summary with the hourly-wage editor, the share
// card of the chosen period, the "Savings Trend" chart, the most frequent transitions
// and how the figures are computed.

#include "app/core/state/provider.h"
#include "app/features/time_saved/data/time_saved_records.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLineEdit;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace quorin {

namespace ui {
class LoadStatusLine;
class ModalDialogRoute;
class PanelHeader;
class QuorinButton;
class TabKeyEventScope;
class TextLabel;
} // namespace ui

class SavingsTrendChart;
class TimeSavedShareCard;
struct TimeSavedDialogWatch;

// The field text after one edit of the wage field: "$" and at most four digits, and
// where the caret goes.
struct WageFieldEdit {
    QString text;
    int caret = 0;
};
WageFieldEdit formatWageInput(const QString &newText, int newCaret);

class TimeSavedDialog : public QWidget {
    Q_OBJECT
public:
    explicit TimeSavedDialog(state::ProviderContainer &providers, QWidget *parent = nullptr);
    ~TimeSavedDialog() override;

    double hourlyWage() const { return m_wage; }
    bool editingWage() const { return m_editing; }
    void setHourlyWage(double wage);
    void commitWageEdit();
    void toggleWageEditing();

    ui::PanelHeader *header() const { return m_header; }
    ui::TextLabel *summary() const { return m_summary; }
    ui::QuorinButton *wageValue() const { return m_wageValue; }
    QLineEdit *wageField() const { return m_wageField; }
    QSlider *wageSlider() const { return m_slider; }
    TimeSavedShareCard *shareCard() const { return m_shareCard; }
    SavingsTrendChart *chart() const { return m_chart; }
    ui::LoadStatusLine *loadingLine() const { return m_loadingLine; }
    QScrollArea *body() const { return m_scroll; }
    // The labels of the transition rows shown now, "Gmail (a@b.c) → Todo: 12 times".
    QStringList transitionRows() const;
    ui::QuorinButton *loadMoreButton() const { return m_loadMore; }

    void setRoute(QPointer<ui::ModalDialogRoute> route) { m_route = std::move(route); }
    void closeDialog();

private:
    bool onKey(int key);
    void followPeriod();
    void refreshSummary();
    void refreshWageBox();
    void refreshChart();
    void refreshLoading();
    void refreshTransitions();

    state::ProviderContainer &m_providers;
    std::shared_ptr<TimeSavedDialogWatch> m_watch;
    QPointer<ui::ModalDialogRoute> m_route;
    double m_wage = 50;
    bool m_editing = false;
    bool m_expanded = false;
    ui::PanelHeader *m_header;
    ui::LoadStatusLine *m_loadingLine;
    QScrollArea *m_scroll;
    ui::TextLabel *m_summary;
    ui::QuorinButton *m_wageValue;
    ui::TextLabel *m_wageValueLabel;
    QLineEdit *m_wageField;
    QSlider *m_slider;
    TimeSavedShareCard *m_shareCard;
    SavingsTrendChart *m_chart;
    QWidget *m_transitions;
    QVBoxLayout *m_transitionRows;
    ui::QuorinButton *m_loadMore = nullptr;
    QStringList m_rowTexts;
    ui::TabKeyEventScope *m_keys;
};

// Opens the dialog over the window (568 by 1,080, its body scrolling within the window).
ui::ModalDialogRoute *openTimeSavedDialog(state::ProviderContainer &providers);

} // namespace quorin
