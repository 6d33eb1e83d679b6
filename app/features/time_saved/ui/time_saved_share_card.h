#pragma once

// The savings picture of a period with the period selector (dialog form) or of all time
// (popup form), and the buttons that share it: copied to the clipboard before a
// network's post composer opens, or saved as a PNG file.

#include "app/features/time_saved/data/time_saved_records.h"
#include "app/features/time_saved/logic/time_saved_controllers.h"
#include "app/features/time_saved/ui/savings_picture.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QTimer;

namespace quorin {

namespace ui {
class PopupAnchor;
class QuorinButton;
class TextLabel;
} // namespace ui

struct ShareCardNotifiers;

// The picture drawn at the width it is given, centred.
class SavingsPictureView : public QWidget {
    Q_OBJECT
public:
    explicit SavingsPictureView(QWidget *parent = nullptr);
    void setPicture(SavingsPicture picture);
    const SavingsPicture &picture() const { return m_picture; }
    // The side of the square as last laid out (536 before the first layout).
    double laidOutWidth() const { return m_laidOut; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    SavingsPicture m_picture;
    double m_laidOut = kSavingsPictureSize;
};

class TimeSavedShareCard : public QWidget {
    Q_OBJECT
public:
    TimeSavedShareCard(state::ProviderContainer &providers, bool popupForm, QWidget *parent = nullptr);
    ~TimeSavedShareCard() override;

    TimeSavedViewType period() const;
    SavingsPictureView *pictureView() const { return m_picture; }
    ui::PopupAnchor *periodSelector() const { return m_selector; }
    ui::QuorinButton *shareButton(TimeSavedShareType target) const;
    std::optional<TimeSavedShareType> busyTarget() const { return m_busy; }
    // The share text of this form now.
    QString shareText() const;
    // The PNG the last share made, for checks of what was shared.
    const QByteArray &lastCapture() const { return m_lastCapture; }

    // Renders the picture at 1,200 px and encodes it as PNG off the UI thread.
    static QCoro::Task<QByteArray> captureSavingsPng(SavingsPicture picture, int pixels);

private:
    void rebuild();
    void followPeriod();
    void onSharePressed(TimeSavedShareType target);
    QCoro::Task<> shareSavings(TimeSavedShareType target);
    double hoursNow() const;
    double moneyNow() const;
    qint64 daysNow() const;

    state::ProviderContainer &m_providers;
    bool m_popupForm;
    std::shared_ptr<ShareCardNotifiers> m_watch;
    SavingsPictureView *m_picture;
    ui::PopupAnchor *m_selector = nullptr;
    ui::TextLabel *m_selectorLabel = nullptr;
    QList<std::pair<TimeSavedShareType, ui::QuorinButton *>> m_buttons;
    std::optional<TimeSavedShareType> m_busy;
    QTimer *m_emptyDelay;
    bool m_emptyShown = false;
    QByteArray m_lastCapture;
};

} // namespace quorin
