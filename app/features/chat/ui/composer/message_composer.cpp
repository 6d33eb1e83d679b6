#include "app/features/chat/ui/composer/message_composer.h"

#include "app/features/chat/ui/composer/upload_strip.h"

#include "app/features/chat/ui/chat_button.h"
#include "app/features/chat/ui/message/emoji_picker.h"
#include "app/features/chat/ui/message/message_file_download.h"
#include "app/features/chat/ui/chat_px.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QTextList>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLocale>
#include <QUrl>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace quorin::chat_ui {

namespace {

constexpr QChar kZeroWidthSpace(0x200B);

// Mentions drawn as the chips they stand for.
class MentionHighlighter final : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &text) override
    {
        static const QRegularExpression mention(QStringLiteral("\u200B[@#][^\u200B]+\u200B"));
        QTextCharFormat format;
        format.setForeground(ui::currentPrimaryColor());
        format.setBackground(ui::withAlpha(ui::currentPrimaryColor(), 0.12));
        for (auto it = mention.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()), format);
        }
    }
};

// A glyph of the shipped icon font, coloured by the composer's state.
struct ToolbarEntry {
    ComposerFormat format;
    const char *label;
    char32_t glyph;
    QList<ui::LogicalKey> keys;
};

// The toolbar's buttons, in their order, with the glyphs of the shipped icon font.
const QList<ToolbarEntry> &toolbarEntries()
{
    using ui::LogicalKey;
    const LogicalKey control = LogicalKey::control;
    const LogicalKey shift = LogicalKey::shift;
    static const QList<ToolbarEntry> entries{
        {ComposerFormat::bold, "Bold", 0xe238, {control, ui::characterKey(u'b')}},
        {ComposerFormat::italic, "Italic", 0xe23f, {control, ui::characterKey(u'i')}},
        {ComposerFormat::strike, "Strikethrough", 0xe246, {control, shift, ui::characterKey(u'x')}},
        {ComposerFormat::inlineCode, "Inline Code", 0xe86f, {control, shift, ui::characterKey(u'c')}},
        {ComposerFormat::numberedList, "List Numbers", 0xe242, {control, shift, ui::characterKey(u'7')}},
        {ComposerFormat::bulletList, "List Bullets", 0xe241, {control, shift, ui::characterKey(u'8')}},
        // The set's code-blocks glyph is not in the shipped font: its terminal glyph.
        {ComposerFormat::codeBlock, "Code Block", 0xeb8e, {control, shift, LogicalKey::alt, ui::characterKey(u'c')}},
        {ComposerFormat::quote, "Quote", 0xe244, {control, shift, ui::characterKey(u'9')}},
    };
    return entries;
}

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

QString mentionText(const QString &label, QChar sign)
{
    return QString(kZeroWidthSpace) + sign + label + kZeroWidthSpace + QLatin1Char(' ');
}

std::optional<QString> mentionQueryBefore(const QString &text, int caret)
{
    if (caret <= 0 || caret > text.size())
        return std::nullopt;
    int at = caret - 1;
    while (at >= 0) {
        const QChar c = text.at(at);
        if (c == QLatin1Char('@'))
            break;
        // A query is one word: a blank or a finished mention ends it.
        if (c.isSpace() || c == kZeroWidthSpace || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            return std::nullopt;
        --at;
    }
    if (at < 0)
        return std::nullopt;
    if (at > 0) {
        const QChar before = text.at(at - 1);
        if (!before.isSpace() && before != QChar::ParagraphSeparator && before != QChar::LineSeparator)
            return std::nullopt;
    }
    return text.mid(at + 1, caret - at - 1);
}

QString composerHintText()
{
    return QStringLiteral("Add message (Press ") + ui::keyLabel(ui::LogicalKey::control) + ui::keyLabel(ui::LogicalKey::arrowUp)
           + QStringLiteral(" to focus the last message)");
}

ComposerEdit::ComposerEdit(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    // Tab indents the line (the composer's key handler); it never leaves the field.
    setTabChangesFocus(false);
}

void ComposerEdit::keyPressEvent(QKeyEvent *event)
{
    if (keyHook && keyHook(event)) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ComposerEdit::paintEvent(QPaintEvent *event)
{
    {
        // Under the text: the shade of code lines and the rule of quoted ones.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        const int scrolled = verticalScrollBar()->value();
        QAbstractTextDocumentLayout *layout = document()->documentLayout();
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            const QTextBlockFormat format = block.blockFormat();
            const bool code = format.boolProperty(kCodeBlockProperty);
            const bool quote = format.boolProperty(kQuoteProperty);
            if (!code && !quote)
                continue;
            const QRectF box = layout->blockBoundingRect(block).translated(0, -scrolled);
            if (code) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(ui::surfaceVariantColor());
                painter.drawRoundedRect(box.adjusted(2, 0, -2, 0), 4, 4);
            } else {
                painter.fillRect(QRectF(box.left() + 2, box.top(), 4, box.height()), ui::themeOutlineColor());
            }
        }
    }
    QTextEdit::paintEvent(event);
}

bool ComposerEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return source && (source->hasText() || source->hasImage() || source->hasUrls());
}

void ComposerEdit::insertFromMimeData(const QMimeData *source)
{
    if (source && fileHook && fileHook(source))
        return;
    // Pasted text comes in as text: outside formatting does not ride along.
    if (source && source->hasText())
        textCursor().insertText(source->text());
}

MentionPopup::MentionPopup(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mentionPopup"));
    hide();
}

void MentionPopup::setCandidates(QList<MentionCandidate> candidates)
{
    m_candidates = std::move(candidates);
    m_highlighted = 0;
    resize(sizeHint());
    update();
}

void MentionPopup::moveHighlight(int step)
{
    if (m_candidates.isEmpty())
        return;
    m_highlighted = static_cast<int>((m_highlighted + step + m_candidates.size()) % m_candidates.size());
    update();
}

QSize MentionPopup::sizeHint() const
{
    return QSize(px(260), px(8) + static_cast<int>(std::min<qsizetype>(m_candidates.size(), 8)) * px(32));
}

void MentionPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ui::themeOutlineVariantColor(), 1));
    painter.setBrush(ui::popupFillColor());
    painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), px(8), px(8));
    const QFont label = ui::bodyMediumTextStyle().font();
    const QFont detail = ui::bodySmallTextStyle().font();
    for (int i = 0; i < std::min<qsizetype>(m_candidates.size(), 8); ++i) {
        const QRect row(px(4), px(4) + i * px(32), width() - px(8), px(32));
        if (i == m_highlighted) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::withAlpha(ui::currentPrimaryColor(), 0.14));
            painter.drawRoundedRect(row, px(6), px(6));
        }
        painter.setFont(label);
        painter.setPen(ui::themeOnSurfaceColor());
        const MentionCandidate &candidate = m_candidates.at(i);
        const QString shown = (candidate.kind == u"channel" ? QLatin1Char('#') : QLatin1Char('@')) + candidate.label;
        painter.drawText(row.adjusted(px(10), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
        if (!candidate.detail.isEmpty()) {
            painter.setFont(detail);
            painter.setPen(ui::secondaryTextColor());
            const int x = px(20) + QFontMetrics(label).horizontalAdvance(shown);
            painter.drawText(row.adjusted(x, 0, -px(8), 0), Qt::AlignVCenter | Qt::AlignLeft, candidate.detail);
        }
    }
}

void MentionPopup::mousePressEvent(QMouseEvent *event)
{
    const int index = (static_cast<int>(event->position().y()) - px(4)) / px(32);
    if (index >= 0 && index < m_candidates.size() && onChosen)
        onChosen(m_candidates.at(index));
}

MessageComposer::MessageComposer(QString placeholder, QWidget *parent) : QWidget(parent)
{
    Q_UNUSED(placeholder);
    setObjectName(QStringLiteral("messageComposer"));
    auto *column = new QVBoxLayout(this);
    m_edit = new ComposerEdit(this);
    m_edit->setPlaceholderText(composerHintText());
    m_highlighter = new MentionHighlighter(m_edit->document());
    // Top to bottom: the attached files, the format buttons, the text, the bar.
    m_strip = new MessageUploadFiles(this);
    column->addWidget(m_strip);
    // The toolbar and the bar keep their height: a tall text scrolls instead.
    auto *toolbarStrip = new QWidget(this);
    auto *toolbar = new QHBoxLayout(toolbarStrip);
    toolbar->setContentsMargins(0, 0, 0, 0);
    toolbar->setSpacing(0);
    buildToolbar(toolbar);
    toolbarStrip->setFixedHeight(px(32));
    column->addWidget(toolbarStrip);
    column->addWidget(m_edit);
    m_edit->fileHook = [this](const QMimeData *source) { return pasteFiles(source); };
    auto *row = new QHBoxLayout;
    m_emojiButton = new ChatButton(QStringLiteral("☺"), QStringLiteral("Emoji"), [this] { openEmojiPicker(); }, this);
    m_sendButton = new ChatButton(QStringLiteral("Send"), QStringLiteral("Send (Enter)"), [this] { send(); }, this);
    static_cast<ChatButton *>(m_sendButton)->setEmphasised(true);
    m_attachButton = new ChatButton(QStringLiteral("+"), QStringLiteral("Attach files"), [this] { pickFiles(); }, this);
    ui::QuorinButtonStyle cancelStyle;
    cancelStyle.padding = QMarginsF(6, 6, 6, 6);
    cancelStyle.borderRadius = 4;
    cancelStyle.hoverColor = ui::ThemeColor(&ui::surfaceVariantColor);
    m_cancelButton = new ui::QuorinButton(cancelStyle, ui::QuorinButtonAnimationType::scaleAndOpacity, this);
    m_cancelButton->setObjectName(QStringLiteral("composerCancel"));
    m_cancelButton->setChild(new ui::IconView(0xE818, 18, ui::ThemeColor(&ui::schemeAccentColor)));
    m_cancelButton->onTap = [this] {
        if (onCancelEdit)
            onCancelEdit();
        focusEditor();
    };
    m_cancelButton->hide();
    setTab(-1);
    row->addWidget(m_attachButton);
    row->addWidget(m_emojiButton);
    row->addStretch();
    row->addWidget(m_cancelButton);
    row->addWidget(m_sendButton);
    auto *barStrip = new QWidget(this);
    row->setContentsMargins(0, 0, 0, 0);
    barStrip->setLayout(row);
    barStrip->setMinimumHeight(std::max(m_sendButton->sizeHint().height(), px(30)));
    column->addWidget(barStrip);
    ui::styleMargins(this, column, QMarginsF(12, 8, 12, 8));
    ui::styleQtWidget(m_edit, ui::QtWidgetLook{[] { return ui::bodyMediumTextStyle(); },
                                               ui::ThemeColor(&ui::themeOnSurfaceColor),
                                               ui::ThemeColor(&ui::themeSurfaceColor)});
    ui::onStyleChanged(this, [this] {
        fitEditorHeight();
        m_highlighter->rehighlight();
        update();
    });
    connect(m_edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitEditorHeight(); });
    m_popup = new MentionPopup(this->window());
    m_popup->onChosen = [this](const MentionCandidate &candidate) { insertMention(candidate); };
    m_edit->keyHook = [this](QKeyEvent *event) { return handleKey(event); };
    connect(m_edit, &QTextEdit::textChanged, this, [this] {
        updateMentions();
        if (onEdited)
            onEdited(html());
    });
    connect(m_edit, &QTextEdit::cursorPositionChanged, this, [this] {
        updateMentions();
        refreshToolbar();
    });
    connect(m_edit, &QTextEdit::currentCharFormatChanged, this, [this] { refreshToolbar(); });
}

MessageComposer::~MessageComposer()
{
    delete m_popup;
    delete m_picker;
}

void MessageComposer::buildToolbar(QHBoxLayout *row)
{
    ui::QuorinButtonStyle style;
    style.padding = QMarginsF(6, 6, 6, 6);
    style.borderRadius = 4;
    style.hoverColor = ui::ThemeColor(&ui::surfaceVariantColor);
    for (const ToolbarEntry &entry : toolbarEntries()) {
        auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity, this);
        button->setObjectName(QStringLiteral("format:") + QLatin1String(entry.label));
        const ComposerFormat format = entry.format;
        button->setChild(new ChatGlyph(entry.glyph, 18, [this, format] {
            if (formatActive(*m_edit, format))
                return ui::currentPrimaryColor();
            return m_edit->hasFocus() ? ui::themeOnSurfaceColor() : ui::secondaryTextColor();
        }, button));
        // A click formats and gives the keys back to the text.
        button->onTap = [this, format] {
            toggleFormat(format);
            focusEditor();
        };
        m_formatButtons.push_back({format, button});
        row->addWidget(button);
    }
    row->addStretch();
    setTab(-1);
}

void MessageComposer::setTab(int tab)
{
    m_tab = tab >= 0 ? std::optional<int>(tab) : std::nullopt;
    for (const auto &[format, button] : m_formatButtons) {
        for (const ToolbarEntry &entry : toolbarEntries()) {
            if (entry.format != format)
                continue;
            ui::QuorinButtonTooltip options;
            options.items << ui::QuorinButtonTooltipItem(entry.keys, QLatin1String(entry.label));
            options.location = ui::QuorinButtonTooltipLocation::top;
            options.tab = m_tab;
            button->setOptions(options);
        }
    }
    // Escape and Enter reach the composer's own keys: the buttons only name them.
    const auto passOn = [this](const char *label, ui::LogicalKey key) {
        ui::QuorinButtonTooltip options;
        ui::QuorinButtonTooltipItem item({key}, QLatin1String(label));
        item.action = [] { return false; };
        options.items << item;
        options.location = ui::QuorinButtonTooltipLocation::top;
        options.tab = m_tab;
        return options;
    };
    if (m_cancelButton)
        m_cancelButton->setOptions(passOn("Cancel", ui::LogicalKey::escape));
}

QWidget *MessageComposer::formatButton(ComposerFormat format) const
{
    for (const auto &[kind, button] : m_formatButtons)
        if (kind == format)
            return button;
    return nullptr;
}

void MessageComposer::refreshToolbar()
{
    for (const auto &entry : m_formatButtons)
        if (QWidget *glyph = entry.second->child())
            glyph->update();
}

void MessageComposer::fitEditorHeight()
{
    // As tall as the text, from one line up to 280 px, then it scrolls.
    const int content = static_cast<int>(std::ceil(m_edit->document()->size().height())) + 2 * m_edit->frameWidth();
    const int line = QFontMetrics(m_edit->font()).lineSpacing() + static_cast<int>(m_edit->document()->documentMargin() * 2);
    m_edit->setFixedHeight(std::clamp(content, std::max(line, px(40)), px(280)));
}

void MessageComposer::mousePressEvent(QMouseEvent *event)
{
    // Anywhere on the composer's own area (below or beside the text) puts the caret in it.
    QWidget::mousePressEvent(event);
    focusEditor();
}

QString MessageComposer::html() const { return composerDocumentHtml(*m_edit->document()); }

bool MessageComposer::isEmpty() const { return m_edit->toPlainText().trimmed().isEmpty(); }

void MessageComposer::setHtml(const QString &html)
{
    const LoadedMentions mentions = loadComposerHtml(*m_edit->document(), html);
    m_edit->setCurrentCharFormat(QTextCharFormat());
    QTextCursor end = m_edit->textCursor();
    end.movePosition(QTextCursor::End);
    m_edit->setTextCursor(end);
    if (onMentionsLoaded && (!mentions.memberIds.isEmpty() || !mentions.groupIds.isEmpty() || !mentions.channelIds.isEmpty()))
        onMentionsLoaded(mentions);
    m_highlighter->rehighlight();
    refreshToolbar();
}

void MessageComposer::setEditingTs(std::optional<QString> ts)
{
    editingTs = std::move(ts);
    m_cancelButton->setVisible(editingTs.has_value());
    // A message being edited takes no files.
    m_attachButton->setEnabled(!editingTs);
}

void MessageComposer::clear()
{
    m_edit->clear();
    m_edit->setCurrentCharFormat(QTextCharFormat());
    m_popup->hide();
}

void MessageComposer::focusEditor()
{
    m_edit->setFocus();
    // Once more after the frame: a composer shown in the same step takes focus late.
    QTimer::singleShot(0, m_edit, [edit = m_edit] { edit->setFocus(); });
}

void MessageComposer::flashSendFailed()
{
    m_failedFlash = true;
    static_cast<ChatButton *>(m_sendButton)->setAlert(true);
    update();
    // A second failure within the second restarts the second.
    ++m_failedFlashes;
    QTimer::singleShot(kSendFailedMs, this, [this, flash = m_failedFlashes] {
        if (flash != m_failedFlashes)
            return;
        m_failedFlash = false;
        static_cast<ChatButton *>(m_sendButton)->setAlert(false);
        update();
    });
}

void MessageComposer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor border = m_failedFlash ? ui::destructiveActionColor()
                                        : (m_edit->hasFocus() ? ui::currentPrimaryColor() : ui::themeOutlineVariantColor());
    painter.setPen(QPen(border, 1));
    painter.setBrush(ui::themeSurfaceColor());
    painter.drawRoundedRect(QRectF(rect()).adjusted(px(6), px(4), -px(6), -px(4)), px(10), px(10));
}

void MessageComposer::toggleFormat(ComposerFormat format)
{
    chat_ui::toggleFormat(*m_edit, format);
    refreshToolbar();
}

void MessageComposer::toggleBold()
{
    toggleFormat(ComposerFormat::bold);
    m_edit->setFocus();
}

void MessageComposer::insertEmoji(const QString &characters)
{
    m_edit->textCursor().insertText(characters);
    focusEditor();
}

void MessageComposer::openEmojiPicker()
{
    if (m_picker && m_picker->parentWidget() != window())
        delete m_picker;
    if (!m_picker) {
        m_picker = new EmojiPicker(window());
        // A custom emoji goes in as its name between colons, as Slack writes it.
        m_picker->onChosen = [this](const PickedEmoji &picked) {
            insertEmoji(picked.character.isEmpty() ? QLatin1Char(':') + picked.name + QLatin1Char(':') : picked.character);
        };
    }
    if (onEmojiPickerOpening)
        onEmojiPickerOpening(*m_picker);
    m_picker->openAt(m_emojiButton->mapToGlobal(QPoint(0, 0)));
}

namespace {

// The keys held with a key press, as the format keys count them:
// the key itself and each of Control, Shift and Alt (Meta does not count).
int heldKeyCount(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    return 1 + int(bool(modifiers & Qt::ControlModifier)) + int(bool(modifiers & Qt::ShiftModifier))
           + int(bool(modifiers & Qt::AltModifier));
}

// The key with Shift's symbols read as their keys (Shift+7 comes as "&" on a US layout).
int baseKey(int key)
{
    switch (key) {
    case Qt::Key_Ampersand: return Qt::Key_7;
    case Qt::Key_Asterisk: return Qt::Key_8;
    case Qt::Key_ParenLeft: return Qt::Key_9;
    default: return key;
    }
}

// The text of the caret's line before the caret (a line ends at a block or a line break).
QString lineBeforeCaret(const QTextCursor &cursor)
{
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    const qsizetype lineBreak = before.lastIndexOf(QChar::LineSeparator);
    return lineBreak < 0 ? before : before.mid(lineBreak + 1);
}

} // namespace

bool MessageComposer::handleMarkdownStart()
{
    QTextCursor cursor = m_edit->textCursor();
    if (cursor.hasSelection())
        return false;
    const QString typed = lineBeforeCaret(cursor).trimmed();
    std::optional<ComposerFormat> format;
    if (typed == QLatin1String("1."))
        format = ComposerFormat::numberedList;
    else if (typed == QLatin1String("-") || typed == QLatin1String("*"))
        format = ComposerFormat::bulletList;
    else if (typed == QLatin1String(">"))
        format = ComposerFormat::quote;
    if (!format || formatActive(*m_edit, *format))
        return false;
    // The typed start goes; the blanks before it stay.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, static_cast<int>(typed.size()));
    cursor.removeSelectedText();
    cursor.endEditBlock();
    m_edit->setTextCursor(cursor);
    toggleFormat(*format);
    return true;
}

bool MessageComposer::handleBackquote()
{
    QTextCursor cursor = m_edit->textCursor();
    if (cursor.hasSelection())
        return false;
    const QString before = m_edit->toPlainText().left(cursor.position());
    if (!formatActive(*m_edit, ComposerFormat::codeBlock) && before.endsWith(QLatin1String("``"))) {
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 2);
        cursor.removeSelectedText();
        m_edit->setTextCursor(cursor);
        toggleFormat(ComposerFormat::codeBlock);
        return true;
    }
    const qsizetype opening = before.lastIndexOf(QLatin1Char('`'));
    if (opening < 0 || cursor.position() - opening < 2)
        return false;
    // The text between the two backquotes becomes inline code; neither backquote stays.
    const int caret = cursor.position();
    QTextCursor between(m_edit->document());
    between.setPosition(static_cast<int>(opening));
    between.setPosition(caret, QTextCursor::KeepAnchor);
    const QString inner = between.selection().toPlainText().mid(1);
    between.beginEditBlock();
    between.removeSelectedText();
    QTextCharFormat code = between.charFormat();
    code.setProperty(kInlineCodeProperty, true);
    code.setFontFixedPitch(true);
    code.setFontFamilies({QStringLiteral("monospace")});
    code.setBackground(ui::surfaceVariantColor());
    between.insertText(inner, code);
    between.endEditBlock();
    m_edit->setTextCursor(between);
    // What follows the closing backquote is plain again.
    QTextCharFormat after = code;
    after.setProperty(kInlineCodeProperty, false);
    after.clearProperty(QTextFormat::FontFixedPitch);
    after.clearProperty(QTextFormat::FontFamilies);
    after.clearBackground();
    m_edit->setCurrentCharFormat(after);
    return true;
}

void MessageComposer::scheduleFormatReset()
{
    if (inAnyBlockFormat(*m_edit))
        return;
    QTimer::singleShot(100, m_edit, [edit = m_edit] {
        // An emptied composer types plain again: no bold or italic left pending.
        if (!edit->toPlainText().trimmed().isEmpty())
            return;
        edit->setCurrentCharFormat(QTextCharFormat());
    });
}

bool MessageComposer::handleKey(QKeyEvent *event)
{
    const bool popupOpen = m_popup->isVisible() && !m_popup->candidates().isEmpty();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::MetaModifier);
    const int key = baseKey(event->key());
    const bool control = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool alt = modifiers & Qt::AltModifier;
    const int held = heldKeyCount(*event);
    if (key == Qt::Key_Up && control && onSelectLatestMessage) {
        m_edit->clearFocus();
        onSelectLatestMessage();
        return true;
    }
    if (event->isAutoRepeat()) {
        // Held keys: the mention list's arrows and Tab go on.
        if (held == 1 && popupOpen && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            m_popup->moveHighlight(key == Qt::Key_Down ? 1 : -1);
            return true;
        }
        if (held == 1 && key == Qt::Key_Tab) {
            indentLines(*m_edit, 1);
            return true;
        }
        return false;
    }
    if (key == Qt::Key_Escape && held == 1) {
        if (popupOpen) {
            m_popup->hide();
            return true;
        }
        if (onEscape) {
            onEscape();
            return true;
        }
        return false;
    }
    if (key == Qt::Key_Space && held == 1 && handleMarkdownStart())
        return true;
    if (key == Qt::Key_QuoteLeft && held == 1 && handleBackquote())
        return true;
    if (key == Qt::Key_Backspace)
        scheduleFormatReset();
    if (held == 4 && control && shift && alt && key == Qt::Key_C) {
        toggleFormat(ComposerFormat::codeBlock);
        return true;
    }
    if (held == 3 && control && shift) {
        static const QHash<int, ComposerFormat> kThreeKeys{{Qt::Key_X, ComposerFormat::strike},
                                                           {Qt::Key_C, ComposerFormat::inlineCode},
                                                           {Qt::Key_7, ComposerFormat::numberedList},
                                                           {Qt::Key_8, ComposerFormat::bulletList},
                                                           {Qt::Key_9, ComposerFormat::quote}};
        if (const auto found = kThreeKeys.constFind(key); found != kThreeKeys.cend()) {
            toggleFormat(*found);
            return true;
        }
    }
    if (held == 2 && control && (key == Qt::Key_B || key == Qt::Key_I)) {
        toggleFormat(key == Qt::Key_B ? ComposerFormat::bold : ComposerFormat::italic);
        return true;
    }
    if (held == 2 && control && key == Qt::Key_K)
        return true;
    if (key == Qt::Key_Backtab || (held == 2 && shift && key == Qt::Key_Tab)) {
        indentLines(*m_edit, -1);
        return true;
    }
    if (held == 1 && popupOpen) {
        switch (key) {
        case Qt::Key_Down:
            m_popup->moveHighlight(1);
            return true;
        case Qt::Key_Up:
            m_popup->moveHighlight(-1);
            return true;
        case Qt::Key_Tab:
            insertMention(m_popup->candidates().at(m_popup->highlighted()));
            return true;
        default:
            break;
        }
    }
    if (held == 1 && key == Qt::Key_Tab) {
        indentLines(*m_edit, 1);
        return true;
    }
    if (isEnter(key)) {
        if (popupOpen) {
            insertMention(m_popup->candidates().at(m_popup->highlighted()));
            return true;
        }
        if (!shift) {
            // Enter sends, with Control held too.
            send();
            return true;
        }
        // Shift+Enter: a new item in a list or quote, a line break elsewhere.
        QTextCursor cursor = m_edit->textCursor();
        if (cursor.block().textList() && cursor.block().text().isEmpty()) {
            // An empty item ends the list.
            if (QTextList *list = cursor.block().textList())
                list->remove(cursor.block());
            QTextBlockFormat plain = cursor.blockFormat();
            plain.setIndent(0);
            cursor.setBlockFormat(plain);
            return true;
        }
        if (cursor.block().textList() || cursor.block().blockFormat().boolProperty(kQuoteProperty))
            cursor.insertBlock();
        else
            cursor.insertText(QString(QChar::LineSeparator));
        m_edit->setTextCursor(cursor);
        return true;
    }
    return false;
}

QList<LocalFileEntity> pastedFiles(const QMimeData &source, const QDateTime &now)
{
    QList<LocalFileEntity> files;
    for (const QUrl &url : source.urls()) {
        if (!url.isLocalFile())
            continue;
        QFile file(url.toLocalFile());
        if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
            continue;
        LocalFileEntity entry;
        entry.path = QFileInfo(file).absoluteFilePath();
        entry.name = QFileInfo(file).fileName();
        entry.bytes = file.readAll();
        entry.size = entry.bytes.size();
        entry.identifier = *entry.path;
        files << entry;
    }
    if (!files.isEmpty() || !source.hasImage())
        return files;
    const QImage picture = qvariant_cast<QImage>(source.imageData());
    if (picture.isNull())
        return files;
    LocalFileEntity entry;
    QBuffer buffer(&entry.bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    entry.size = entry.bytes.size();
    entry.name = QStringLiteral("Clipboard_") + QLocale().toString(now, QStringLiteral("MMM d, yyyy HH:mm:ss"))
                 + QStringLiteral(".png");
    entry.identifier = QStringLiteral("clipboard:")
                       + QString::fromLatin1(QCryptographicHash::hash(entry.bytes, QCryptographicHash::Sha256).toHex());
    files << entry;
    return files;
}

bool MessageComposer::pasteFiles(const QMimeData *source)
{
    if (!onAttach)
        return false;
    const QList<LocalFileEntity> files = pastedFiles(*source, QDateTime::currentDateTime());
    if (files.isEmpty())
        return false;
    // A message being edited takes no files.
    if (editingTs)
        return true;
    for (const LocalFileEntity &file : files)
        onAttach(file);
    return true;
}

void MessageComposer::pickFiles()
{
    if (!onAttach || (hasUploadingFiles && hasUploadingFiles()))
        return;
    QFileDialog *dialog = makeAttachFilesDialog(this);
    const QPointer<MessageComposer> self(this);
    connect(dialog, &QFileDialog::filesSelected, this, [self](const QStringList &paths) {
        if (!self || !self->onAttach)
            return;
        QMimeData picked;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        picked.setUrls(urls);
        // A message being edited takes no files.
        if (self->editingTs)
            return;
        for (const LocalFileEntity &file : pastedFiles(picked, QDateTime::currentDateTime()))
            self->onAttach(file);
    });
    // Picked or not, typing goes on in the composer.
    connect(dialog, &QDialog::finished, this, [self] {
        if (self)
            self->focusEditor();
    });
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->open();
}

void MessageComposer::send()
{
    if (isEmpty() && !(hasSendableFiles && hasSendableFiles()))
        return;
    const QString sent = html();
    clear();
    if (onSend)
        onSend(sent);
}

void MessageComposer::updateMentions()
{
    const QTextCursor cursor = m_edit->textCursor();
    const QTextBlock block = cursor.block();
    const std::optional<QString> query = mentionQueryBefore(block.text(), cursor.positionInBlock());
    if (!query || !mentionSource || cursor.hasSelection()) {
        m_popup->hide();
        return;
    }
    QList<MentionCandidate> candidates = mentionSource(*query);
    if (candidates.isEmpty()) {
        m_popup->hide();
        return;
    }
    if (candidates != m_popup->candidates())
        m_popup->setCandidates(std::move(candidates));
    placePopup();
    m_popup->show();
    m_popup->raise();
}

void MessageComposer::placePopup()
{
    // Over everything of the window, which the composer may have joined after it was made.
    if (m_popup->parentWidget() != window())
        m_popup->setParent(window());
    QWidget *host = m_popup->parentWidget();
    const QRect caret = m_edit->cursorRect();
    QPoint at = host->mapFromGlobal(m_edit->viewport()->mapToGlobal(caret.topLeft()));
    at.setY(at.y() - m_popup->height() - px(6));
    at.setX(std::clamp(at.x(), 0, std::max(0, host->width() - m_popup->width())));
    m_popup->move(at);
}

void MessageComposer::insertMention(const MentionCandidate &candidate)
{
    // Only the typed "@query" is replaced: the rest of the text keeps its formatting.
    QTextCursor cursor = m_edit->textCursor();
    const QString text = cursor.block().text();
    const std::optional<QString> query = mentionQueryBefore(text, cursor.positionInBlock());
    if (query) {
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, static_cast<int>(query->size()) + 1);
        const QChar sign = candidate.kind == u"channel" ? QLatin1Char('#') : QLatin1Char('@');
        cursor.insertText(mentionText(candidate.label, sign), cursor.charFormat());
        m_edit->setTextCursor(cursor);
        if (candidate.member)
            pickedMembers << *candidate.member;
        if (candidate.group)
            pickedGroups << *candidate.group;
        if (candidate.channel)
            pickedChannels << *candidate.channel;
    }
    m_popup->hide();
    m_edit->setFocus();
}

} // namespace quorin::chat_ui
