#include "app/features/chat/ui/composer/message_composer.h"

#include "app/features/chat/ui/composer/upload_strip.h"

#include "app/features/chat/ui/chat_button.h"
#include "app/features/chat/ui/message/emoji_picker.h"
#include "app/features/chat/ui/message/message_file_download.h"
#include "app/features/chat/ui/chat_px.h"
#include "app/ui/app_theme.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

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

QString escaped(const QString &text) { return text.toHtmlEscaped(); }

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

QString composerDocumentHtml(const QTextDocument &document)
{
    QString html;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString paragraph;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            QString text = escaped(fragment.text());
            text.replace(QChar::LineSeparator, QStringLiteral("<br/>"));
            if (format.fontStrikeOut())
                text = QStringLiteral("<del>") + text + QStringLiteral("</del>");
            if (format.fontItalic())
                text = QStringLiteral("<em>") + text + QStringLiteral("</em>");
            if (format.fontWeight() >= QFont::Bold)
                text = QStringLiteral("<strong>") + text + QStringLiteral("</strong>");
            paragraph += text;
        }
        html += QStringLiteral("<p>") + (paragraph.isEmpty() ? QStringLiteral("<br/>") : paragraph) + QStringLiteral("</p>");
    }
    return html;
}

ComposerEdit::ComposerEdit(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
}

void ComposerEdit::keyPressEvent(QKeyEvent *event)
{
    if (keyHook && keyHook(event)) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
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
    setObjectName(QStringLiteral("messageComposer"));
    auto *column = new QVBoxLayout(this);
    m_edit = new ComposerEdit(this);
    m_edit->setPlaceholderText(placeholder);
    m_highlighter = new MentionHighlighter(m_edit->document());
    column->addWidget(m_edit);
    m_strip = new MessageUploadFiles(this);
    column->addWidget(m_strip);
    m_edit->fileHook = [this](const QMimeData *source) { return pasteFiles(source); };
    auto *row = new QHBoxLayout;
    m_boldButton = new ChatButton(QStringLiteral("B"), QStringLiteral("Bold (Ctrl+B)"), [this] { toggleBold(); }, this);
    static_cast<ChatButton *>(m_boldButton)->setBold(true);
    m_emojiButton = new ChatButton(QStringLiteral("☺"), QStringLiteral("Emoji"), [this] { openEmojiPicker(); }, this);
    m_sendButton = new ChatButton(QStringLiteral("Send"), QStringLiteral("Send (Enter)"), [this] { send(); }, this);
    static_cast<ChatButton *>(m_sendButton)->setEmphasised(true);
    m_attachButton = new ChatButton(QStringLiteral("+"), QStringLiteral("Attach files"), [this] { pickFiles(); }, this);
    row->addWidget(m_attachButton);
    row->addWidget(m_boldButton);
    row->addWidget(m_emojiButton);
    row->addStretch();
    row->addWidget(m_sendButton);
    column->addLayout(row);
    ui::styleMargins(this, column, QMarginsF(12, 8, 12, 8));
    ui::styleQtWidget(m_edit, ui::QtWidgetLook{[] { return ui::bodyMediumTextStyle(); },
                                               ui::ThemeColor(&ui::themeOnSurfaceColor),
                                               ui::ThemeColor(&ui::themeSurfaceColor)});
    ui::onStyleChanged(this, [this] {
        m_edit->setFixedHeight(px(56));
        m_highlighter->rehighlight();
        update();
    });
    m_popup = new MentionPopup(this->window());
    m_popup->onChosen = [this](const MentionCandidate &candidate) { insertMention(candidate); };
    m_edit->keyHook = [this](QKeyEvent *event) { return handleKey(event); };
    connect(m_edit, &QTextEdit::textChanged, this, [this] {
        updateMentions();
        if (onEdited)
            onEdited(html());
    });
    connect(m_edit, &QTextEdit::cursorPositionChanged, this, [this] { updateMentions(); });
}

MessageComposer::~MessageComposer()
{
    delete m_popup;
    delete m_picker;
}

QString MessageComposer::html() const { return composerDocumentHtml(*m_edit->document()); }

bool MessageComposer::isEmpty() const { return m_edit->toPlainText().trimmed().isEmpty(); }

void MessageComposer::setHtml(const QString &html)
{
    m_edit->setHtml(html);
    QTextCursor end = m_edit->textCursor();
    end.movePosition(QTextCursor::End);
    m_edit->setTextCursor(end);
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

void MessageComposer::toggleBold()
{
    QTextCharFormat format;
    const bool bold = m_edit->fontWeight() >= QFont::Bold;
    format.setFontWeight(bold ? QFont::Normal : QFont::Bold);
    QTextCursor cursor = m_edit->textCursor();
    if (cursor.hasSelection())
        cursor.mergeCharFormat(format);
    m_edit->mergeCurrentCharFormat(format);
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
        m_picker->onChosen = [this](const emoji::EmojiEntry &entry) { insertEmoji(entry.character()); };
    }
    m_picker->openAt(m_emojiButton->mapToGlobal(QPoint(0, 0)));
}

bool MessageComposer::handleKey(QKeyEvent *event)
{
    const bool popupOpen = m_popup->isVisible() && !m_popup->candidates().isEmpty();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Up && (modifiers & ~Qt::ShiftModifier) == Qt::ControlModifier && onSelectLatestMessage) {
        m_edit->clearFocus();
        onSelectLatestMessage();
        return true;
    }
    if (popupOpen) {
        switch (event->key()) {
        case Qt::Key_Down:
            m_popup->moveHighlight(1);
            return true;
        case Qt::Key_Up:
            m_popup->moveHighlight(-1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
            insertMention(m_popup->candidates().at(m_popup->highlighted()));
            return true;
        case Qt::Key_Escape:
            m_popup->hide();
            return true;
        default:
            break;
        }
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        send();
        return true;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::ShiftModifier) {
        m_edit->textCursor().insertText(QString(QChar::LineSeparator));
        return true;
    }
    if (event->key() == Qt::Key_B && modifiers == Qt::ControlModifier) {
        toggleBold();
        return true;
    }
    if (event->key() == Qt::Key_Escape && onEscape) {
        onEscape();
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
