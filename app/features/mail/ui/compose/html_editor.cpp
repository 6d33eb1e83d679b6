/*
 * Hosts the rich-text page in an embedded web view, turning C++ calls into scripts and the page's
 * named reports into callbacks. A load runs from setInitialText or restart through load, the
 * view's loadFinished and setUp to started, the one place that marks the editor ready. m_loads
 * numbers the loads, and a set-up answer carrying an older number is dropped, so a text replaced
 * in the meantime cannot announce itself as ready. Without a view, m_view stays null and a label
 * with the reason takes its place.
 */
#include "app/features/mail/ui/compose/html_editor.h"

#include "app/core/webview/webview_environment.h"
#include "app/features/mail/data/mime/quoted_html.h"
#include "app/features/mail/ui/compose/html_editor_page.h"
#include "app/features/mail/ui/compose/html_editor_scripts.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcHtmlEditor, "quorin.mail.editor")

namespace quorin::mail_ui {

namespace {

// Names the view is told to accept from the page. setHeight, totalChars and onScroll have no
// branch in handle(), so their reports end there without effect.
const QStringList kHandlerNames{
    QStringLiteral("FormatSettings"), QStringLiteral("setHeight"),  QStringLiteral("totalChars"),
    QStringLiteral("onChangeContent"), QStringLiteral("onFocus"),   QStringLiteral("onBlur"),
    QStringLiteral("onMouseDown"),    QStringLiteral("onScroll"),   QStringLiteral("onKeyDown"),
    QStringLiteral("onKeyUp"),
};

// value(0) of an empty list is an empty string, which toInt refuses, so a missing or non-numeric
// code becomes nullopt and is not mistaken for key 0.
std::optional<int> keyCodeOf(const QStringList &arguments)
{
    bool ok = false;
    const int code = arguments.value(0).toInt(&ok);
    return ok ? std::optional<int>(code) : std::nullopt;
}

} // namespace

// Loads nothing by itself: the view stays without a page until setInitialText or restart is
// called.
HtmlEditor::HtmlEditor(QString hint, HtmlEditorCallbacks callbacks, QWidget *parent)
    : QWidget(parent), m_hint(std::move(hint)), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("htmlEditor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view and the style watcher keep the lambdas below, so each one checks this guard before
    // it touches the editor.
    QPointer<HtmlEditor> self(this);
    webview::EmbeddedView::Handlers handlers;
    // The page is ours and never goes anywhere: every other address is refused.
    handlers.navigationRequested = [](const QUrl &, webview::EmbeddedView::NavigationKind, bool) { return false; };
    // A failed load never reaches setUp, which leaves m_ready false.
    handlers.loadFinished = [self](bool ok) {
        if (self && ok)
            self->setUp();
    };
    handlers.handlerCalled = [self](const QString &name, const QStringList &arguments) {
        if (self)
            self->handle(name, arguments);
    };
    m_view = webview::createEmbeddedView(webview::EmbeddedView::Kind::ownPage, this, std::move(handlers), &m_unavailable);
    // The other methods tolerate a null m_view: load() and evaluate() return early and keyTarget()
    // gives null.
    if (!m_view) {
        m_problem = new QLabel(QStringLiteral("The editor cannot start here: ") + m_unavailable, this);
        m_problem->setWordWrap(true);
        layout->addWidget(m_problem);
        return;
    }
    m_view->setHandlerNames(kHandlerNames);
    m_view->widget()->setObjectName(QStringLiteral("htmlEditorView"));
    // Opaque, in the colour of the window around it: the editor can lie over a mail body's
    // own view, which would show through a transparent page. The page is drawn at the
    // interface's zoom, as everything around it is.
    ui::onStyleChanged(this, [self] {
        if (!self || !self->m_view)
            return;
        self->m_view->setZoomFactor(ui::UiMetrics::instance().zoom());
        // The colour comes from the parent's palette; an editor without a parent leaves the view's
        // background as it is.
        if (self->parentWidget())
            self->m_view->setBackgroundColor(self->parentWidget()->palette().color(QPalette::Window));
    });
    layout->addWidget(m_view->widget());
}

// Defaulted here and not in the header, which only forward-declares EmbeddedView: unique_ptr needs
// the complete type to delete it.
HtmlEditor::~HtmlEditor() = default;

QWidget *HtmlEditor::keyTarget() const
{
    if (!m_view)
        return nullptr;
    QWidget *widget = m_view->widget();
    // The view's widget may pass its focus to an inner one, and then the keys belong to that
    // proxy.
    return widget->focusProxy() ? widget->focusProxy() : widget;
}

void HtmlEditor::setInitialText(const QString &text)
{
    // m_initialText starts out empty, so without the count a first call with an empty text would
    // look unchanged and no page would ever load.
    if (text == m_initialText && m_loads > 0)
        return;
    m_initialText = text;
    load();
}

void HtmlEditor::load()
{
    // Dropped before the page is replaced, so handle() ignores key, focus and format reports until
    // the new text stands.
    m_ready = false;
    ++m_loads;
    if (!m_view)
        return;
    // A new page starts at the interface's zoom too.
    m_view->setZoomFactor(ui::UiMetrics::instance().zoom());
    // The blank document has no editor in it: setUp returns at once for it, so m_ready stays false
    // and ready() is not emitted.
    if (m_initialText == QLatin1String(kBlankText))
        m_view->loadHtml(blankEditorDocument());
    else
        m_view->loadHtml(assembledEditorPage());
}

void HtmlEditor::setUp()
{
    if (m_initialText == QLatin1String(kBlankText))
        return;
    // A compact JSON object is also a script object literal, so the hint arrives quoted and
    // escaped. 300 stands in for the height while the widget has none.
    QJsonObject options{{QStringLiteral("placeholder"), m_hint}, {QStringLiteral("height"), height() > 0 ? height() : 300},
                        {QStringLiteral("spellCheck"), false}};
    const QString script = QStringLiteral("quorinSetUp(") +
                           QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact)) + QStringLiteral(");");
    // The answer comes later. If a second load starts first, m_loads is 2 while this captured
    // number is 1, and the answer is dropped.
    const int load = m_loads;
    QPointer<HtmlEditor> self(this);
    evaluate(script, [self, load](const QVariant &) {
        if (!self || self->m_loads != load)
            return;
        // Outside mail goes in only as made safe: no scripts, handlers or script links
        // can reach the page's bridge.
        if (!self->m_initialText.isEmpty())
            self->setText(sanitizeQuotedHtml(self->m_initialText));
        self->started();
    });
}

void HtmlEditor::started()
{
    // Set before the callback and the signal, so code they run already sees isReady() as true.
    m_ready = true;
    if (m_callbacks.onInit)
        m_callbacks.onInit();
    Q_EMIT ready();
}

void HtmlEditor::restart(const QString &text)
{
    // Reusing the page needs a set-up editor now and a real text both before and after. Otherwise
    // setInitialText decides, and it skips a text equal to the present one.
    if (!m_ready || !m_view || text == QLatin1String(kBlankText) || m_initialText == QLatin1String(kBlankText)) {
        setInitialText(text);
        return;
    }
    m_initialText = text;
    // Not ready until the script answers, and counted as a load so that older answers no longer
    // match. Another restart in that gap finds m_ready false and goes through setInitialText
    // instead.
    m_ready = false;
    const int load = ++m_loads;
    const QPointer<HtmlEditor> self(this);
    // The text, then a fresh undo history starting from it; the caret of the last mail
    // goes too, so the page does not show one while another field has the keys.
    evaluate(editor_script::setText(text.isEmpty() ? QString() : sanitizeQuotedHtml(text)) +
                 QStringLiteral("$('#summernote-2').summernote('commit');") + editor_script::blur(),
             [self, load](const QVariant &) {
                 if (self && self->m_loads == load)
                     self->started();
             });
}

void HtmlEditor::handle(const QString &name, const QStringList &arguments)
{
    // onChangeContent passes early so that a change reported while the first text goes in still
    // reaches the callback.
    if (!m_ready && name != QLatin1String("setHeight") && name != QLatin1String("onChangeContent"))
        return;
    const QString first = arguments.value(0);
    if (name == QLatin1String("onChangeContent")) {
        // The page itself empties a lone line break left by deleting everything.
        if (m_callbacks.onChangeContent)
            m_callbacks.onChangeContent(first);
    } else if (name == QLatin1String("FormatSettings")) {
        // Text that is no JSON object gives an empty payload, which readFormatSettings refuses, so
        // onFormat is not called.
        const QJsonObject payload = QJsonDocument::fromJson(first.toUtf8()).object();
        if (const std::optional<EditorFormatState> state = readFormatSettings(payload); state && m_callbacks.onFormat)
            m_callbacks.onFormat(*state);
    } else if (name == QLatin1String("onFocus")) {
        if (m_callbacks.onFocus)
            m_callbacks.onFocus();
    } else if (name == QLatin1String("onBlur")) {
        if (m_callbacks.onBlur)
            m_callbacks.onBlur();
    } else if (name == QLatin1String("onMouseDown")) {
        if (m_callbacks.onMouseDown)
            m_callbacks.onMouseDown();
    } else if (name == QLatin1String("onKeyDown")) {
        if (m_callbacks.onKeyDown)
            m_callbacks.onKeyDown(keyCodeOf(arguments));
    } else if (name == QLatin1String("onKeyUp")) {
        if (m_callbacks.onKeyUp)
            m_callbacks.onKeyUp(keyCodeOf(arguments));
    }
}

void HtmlEditor::evaluate(const QString &script, std::function<void(const QVariant &)> result)
{
    // Tests for the view and not for m_ready, because setUp must run its script before the editor
    // is ready. The log gets the first 80 characters, as a script can hold a whole mail.
    if (!m_view) {
        qCWarning(lcHtmlEditor).noquote() << QString::fromLatin1(kLoadingMessage) + script.left(80) + QStringLiteral("!");
        return;
    }
    m_view->runScript(script, std::move(result));
}

// The html is quoted for the script but otherwise goes in as given; setUp and restart sanitize the
// initial text before this step.
void HtmlEditor::setText(const QString &html)
{
    evaluate(editor_script::setText(html));
}

void HtmlEditor::clearText()
{
    evaluate(editor_script::clearText());
}

void HtmlEditor::pasteHtml(const QString &html)
{
    evaluate(editor_script::pasteHtml(html));
}

void HtmlEditor::execCommand(const QString &command, const std::optional<QString> &argument)
{
    // A command acts at the caret of a focused page: a press on the toolbar must not
    // leave the page without the keyboard.
    if (QWidget *keys = keyTarget())
        keys->setFocus(Qt::OtherFocusReason);
    evaluate(editor_script::execCommand(command, argument));
}

void HtmlEditor::focusEditor()
{
    evaluate(editor_script::focus());
}

void HtmlEditor::blurEditor()
{
    evaluate(editor_script::blur());
}

void HtmlEditor::pastePlainText()
{
    const QString text = QGuiApplication::clipboard()->text();
    // A clipboard without text, such as one holding just a picture, runs no script.
    if (!text.isEmpty())
        evaluate(editor_script::insertPlainText(text));
}

void HtmlEditor::copySelectedText()
{
    evaluate(editor_script::selectedText(), [](const QVariant &value) {
        const QString text = value.toString();
        // The answer arrives after this method has returned; an empty selection leaves the
        // clipboard as it was.
        if (!text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
    });
}

void HtmlEditor::selectAllInEditor()
{
    evaluate(editor_script::selectAll());
}

} // namespace quorin::mail_ui
