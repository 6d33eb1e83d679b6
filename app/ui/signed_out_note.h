#pragma once

// The small line the task tab and the calendars show while nobody is signed in (it hides
// itself while someone is): changes
// made then are kept in memory for as long as the program runs and are gone after it quits,
// so nothing the person made vanishes unexplained.

#include <QWidget>

#include <memory>

namespace quorin::ui {

class SignedOutNote : public QWidget {
    Q_OBJECT
public:
    // "Signed out: changes are kept until you quit"
    static QString text();

    explicit SignedOutNote(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont noteFont() const;

    // Shown only while nobody is signed in.
    std::shared_ptr<void> m_signedIn;
};

} // namespace quorin::ui
