#pragma once

// The mail's rich-text editor: the editor page in an embedded web view of our own pages,
// driven only through scripts built from fixed text and escaped values, answering
// through the view's named handlers.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QJsonObject;
class QLabel;

namespace quorin::webview {
class EmbeddedView;
}

namespace quorin::mail_ui {

struct EditorFormatState;

// What the page reports; each may be empty.
struct HtmlEditorCallbacks {
    std::function<void(const QString &html)> onChangeContent;
    std::function<void()> onFocus;
    std::function<void()> onBlur;
    std::function<void()> onInit;
    std::function<void()> onMouseDown;
    std::function<void(std::optional<int> keyCode)> onKeyDown;
    std::function<void(std::optional<int> keyCode)> onKeyUp;
    // The format at the caret changed.
    std::function<void(const EditorFormatState &state)> onFormat;
};

class HtmlEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr char kBlankText[] = "about:blank";
    static constexpr char kLoadingMessage[] = "HTML editor is still loading, please wait before evaluating this JS: ";

    HtmlEditor(QString hint, HtmlEditorCallbacks callbacks, QWidget *parent = nullptr);
    ~HtmlEditor() override;

    // Shows `text` in a fresh page ("about:blank": the blank document, no editor). The same
    // text again reloads nothing.
    void setInitialText(const QString &text);
    // Starts again with `text` as a new initial text: in the page already set up when
    // there is one, so nothing loads and the previous text's undo steps are gone, else in
    // a fresh page. onInit runs once the text stands.
    void restart(const QString &text);
    const QString &initialText() const { return m_initialText; }
    // The page is set up and takes scripts.
    bool isReady() const { return m_ready; }
    // Why there is no editor, when web views cannot start here.
    const QString &unavailableReason() const { return m_unavailable; }
    // The widget that takes the keyboard for the page.
    QWidget *keyTarget() const;

    // Evaluates `script` in the page; before the page exists it fails with the loading
    // message (logged) and `result` is not called.
    void evaluate(const QString &script, std::function<void(const QVariant &)> result = {});

    void setText(const QString &html);
    void clearText();
    void pasteHtml(const QString &html);
    void execCommand(const QString &command, const std::optional<QString> &argument = std::nullopt);
    void focusEditor();
    void blurEditor();
    // The clipboard's plain text at the caret, line breaks kept.
    void pastePlainText();
    // The selected text onto the clipboard.
    void copySelectedText();
    void selectAllInEditor();

Q_SIGNALS:
    // The page finished its set-up (after each load of a real text).
    void ready();

private:
    void load();
    void setUp();
    // The text is in the set-up page: the editor is ready.
    void started();
    void handle(const QString &name, const QStringList &arguments);

    QString m_hint;
    HtmlEditorCallbacks m_callbacks;
    std::unique_ptr<webview::EmbeddedView> m_view;
    QLabel *m_problem = nullptr;
    QString m_initialText;
    QString m_unavailable;
    bool m_ready = false;
    int m_loads = 0;
};

} // namespace quorin::mail_ui
