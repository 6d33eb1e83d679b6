#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace quorin::chat_ui {

// A small flat button of the chat screens: a text or symbol, a tooltip, a hover tint.
class ChatButton : public QWidget {
    Q_OBJECT
public:
    ChatButton(QString text, QString tooltip, std::function<void()> onPress, QWidget *parent = nullptr);
    void setText(QString text);
    QString text() const { return m_text; }
    void setEmphasised(bool emphasised);
    void setBold(bool bold);
    // Busy: presses do nothing, the label gives way to a ring (the button keeps its size).
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // Filled in the destructive colour: a press that failed.
    void setAlert(bool alert);
    bool isAlert() const { return m_alert; }
    // What a click does, for a shortcut of the button: nothing while busy or hidden.
    void press();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_text;
    std::function<void()> m_onPress;
    bool m_hovered = false;
    bool m_emphasised = false;
    bool m_bold = false;
    bool m_busy = false;
    bool m_alert = false;
};

// A glyph of the shipped icon font, drawn as it is (no lookup in the app's icon table), in
// a colour asked at each paint; for the content of a button.
class ChatGlyph final : public QWidget {
public:
    ChatGlyph(char32_t glyph, double logicalSize, std::function<QColor()> color, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_glyph;
    double m_size;
    std::function<QColor()> m_color;
};

} // namespace quorin::chat_ui
