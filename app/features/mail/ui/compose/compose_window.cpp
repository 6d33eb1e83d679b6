#include "app/features/mail/ui/compose/compose_window.h"

#include "app/core/analytics/analytics.h"
#include "app/core/flags/app_flags.h"
#include "app/core/notices/notices.h"
#include "app/core/start_task.h"
#include "app/core/state/provider.h"
#include "app/features/mail/application/mail_compose.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/application/mail_send.h"
#include "app/features/mail/data/mime/mail_from_mime.h"
#include "app/features/mail/data/mime/quoted_html.h"
#include "app/features/mail/data/mime/mime_message.h"
#include "app/features/mail/ui/compose/html_editor.h"
#include "app/features/mail/ui/compose/html_editor_scripts.h"
#include "app/features/mail/ui/compose/html_editor_toolbar.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/panel_header.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QRegularExpression>
#include <QUuid>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace quorin::mail_ui {

namespace {

constexpr char32_t kCloseGlyph = 59423, kDiscardGlyph = 59594, kSendGlyph = 59562, kRemoveGlyph = 59420, kMenuGlyph = 59682;
constexpr int kMaxSuggestions = 5;
const char *const kRowNames[] = {"To", "Cc", "Bcc"};

// The element that holds the signature in the body, in the editor and in stored drafts.
const QString kSignatureId = QStringLiteral("quorin_signature");

QString signatureBlock(const QString &html)
{
    return QStringLiteral("<br><br><div id=\"") + kSignatureId + QStringLiteral("\">") + html + QStringLiteral("</div>");
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString captionOf(const MailUserEntity &user)
{
    const QString name = user.name.value_or(QString());
    return name.isEmpty() ? user.email : name + QStringLiteral(" (") + user.email + QStringLiteral(")");
}

// An address a message header can carry as it stands.
bool isWritableAddress(const QString &email)
{
    static const QRegularExpression blank(QStringLiteral("[\\s<>,;\"]"));
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at > 0 && at < email.size() - 1 && !email.contains(blank);
}

MailFileEntity droppedFileToMailFile(const QString &path)
{
    MailFileEntity file;
    file.id = newUuid();
    file.cid = newUuid();
    file.name = QFileInfo(path).fileName();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    file.mimeType = type.isDefault() ? QString() : type.name();
    QFile reading(path);
    if (reading.open(QIODevice::ReadOnly))
        file.data = reading.readAll();
    return file;
}

ui::QuorinButton *iconButton(const QString &name, char32_t glyph, double size, QWidget *parent)
{
    ui::QuorinButtonStyle style;
    style.padding = QMarginsF(6, 6, 6, 6);
    style.borderRadius = 4;
    style.cursor = Qt::PointingHandCursor;
    auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity, parent);
    button->setObjectName(name);
    button->setChild(new ui::IconView(glyph, size, ui::ThemeColor(&ui::themeOnBackgroundColor)));
    return button;
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    ui::onStyleChanged(label, [label] {
        label->setFont(ui::titleSmallTextStyle().font());
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ui::themeOnInverseSurfaceColor());
        label->setPalette(palette);
        label->setMinimumHeight(ui::ipx(42));
    });
    return label;
}

} // namespace

// The subject: a text field while it has the keyboard, plain text otherwise (the subject,
// or "Subject" in the hint's colour while there is none). A press or the keyboard coming
// to it makes it the field.
class SubjectField : public QWidget {
public:
    std::function<void()> onEdited;
    // Tab (forward) or Shift+Tab (back) in the field.
    std::function<void(bool back)> onTab;

    explicit SubjectField(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("composeSubjectField"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::IBeamCursor);
        m_input = new QLineEdit(this);
        m_input->setObjectName(QStringLiteral("composeSubject"));
        m_input->setPlaceholderText(QStringLiteral("Subject"));
        m_input->setFrame(false);
        // The field is reached through this widget, never on its own in the Tab order.
        m_input->setFocusPolicy(Qt::ClickFocus);
        m_input->installEventFilter(this);
        m_input->hide();
        QObject::connect(m_input, &QLineEdit::textEdited, this, [this] {
            if (onEdited)
                onEdited();
        });
        ui::onStyleChanged(this, [this] {
            m_input->setFont(ui::titleSmallTextStyle().font());
            m_input->setPalette(ui::themePalette(ui::themeOutlineVariantColor(), ui::themeOutlineColor()));
            m_input->setTextMargins(ui::ipx(16), ui::ipx(11), ui::ipx(12), ui::ipx(11));
            setMinimumHeight(ui::ipx(42));
            updateGeometry();
            update();
        });
    }

    QString text() const { return m_input->text(); }
    // New text, shown as plain text until the field is edited again.
    void setText(const QString &text)
    {
        m_input->setText(text);
        showText();
    }
    bool isEditing() const { return m_input->isVisible(); }
    QLineEdit *input() const { return m_input; }

    // The field, with the keyboard.
    void edit(Qt::FocusReason reason)
    {
        m_input->setGeometry(rect());
        m_input->show();
        m_input->setFocus(reason);
        update();
    }

    QSize sizeHint() const override { return QSize(ui::ipx(200), ui::ipx(42)); }

protected:
    void mousePressEvent(QMouseEvent *) override { edit(Qt::MouseFocusReason); }
    void focusInEvent(QFocusEvent *event) override { edit(event->reason()); }
    void resizeEvent(QResizeEvent *) override { m_input->setGeometry(rect()); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_input)
            return QWidget::eventFilter(watched, event);
        if (event->type() == QEvent::FocusOut) {
            // A menu of the field or another window taking the keyboard for a moment
            // gives it back to the field.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                showText();
        } else if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) || key->key() == Qt::Key_Backtab) {
                if (onTab)
                    onTab(key->key() == Qt::Key_Backtab);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        if (isEditing())
            return;
        QPainter painter(this);
        const QString subject = m_input->text();
        const QRect area = rect().adjusted(ui::ipx(16), ui::ipx(11), -ui::ipx(12), -ui::ipx(11));
        const QFont font = ui::titleSmallTextStyle().font();
        painter.setFont(font);
        painter.setPen(subject.isEmpty() ? ui::themeOnInverseSurfaceColor() : ui::themeOutlineVariantColor());
        const QString shown = subject.isEmpty() ? QStringLiteral("Subject") : subject;
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(font).elidedText(shown, Qt::ElideRight, area.width()));
    }

private:
    void showText()
    {
        m_input->hide();
        update();
    }

    QLineEdit *m_input;
};

// One recipient field: the recipients as chips and the text being typed, which becomes a
// recipient at a separator ("," or " "), at Tab and at Send. Contacts matching the typed
// text are offered below it.
class RecipientField : public QWidget {
public:
    std::function<void()> onChanged;
    std::function<QCoro::Task<QList<MailUserEntity>>(QString)> search;
    // Tab (forward) or Shift+Tab (back), after the typed text became a recipient.
    std::function<void(bool back)> onTab;

    RecipientField(const QString &name, QWidget *suggestionsParent, QWidget *parent)
        : QWidget(parent), m_suggestionsParent(suggestionsParent)
    {
        setObjectName(QStringLiteral("composeField_") + name);
        m_row = new QHBoxLayout(this);
        m_row->setContentsMargins(0, 0, 0, 0);
        ui::styleSpacing(this, m_row, 4);
        m_input = new QLineEdit(this);
        m_input->setObjectName(QStringLiteral("composeInput_") + name);
        m_input->setFrame(false);
        ui::styleQtWidget(m_input, {[] { return ui::titleSmallTextStyle(); }, ui::ThemeColor(&ui::themeOutlineVariantColor),
                                    ui::ThemeColor(&ui::themeOutlineColor)});
        m_input->installEventFilter(this);
        m_row->addWidget(m_input, 1);
        QObject::connect(m_input, &QLineEdit::textEdited, this, [this](const QString &text) { typed(text); });
        m_suggestions = new QListWidget(suggestionsParent);
        m_suggestions->setObjectName(QStringLiteral("composeSuggestions_") + name);
        ui::styleQtWidget(m_suggestions, {[] { return ui::bodyLargeTextStyle(); }, ui::ThemeColor(&ui::themeOutlineVariantColor),
                                          ui::ThemeColor(&ui::themeOutlineColor)});
        m_suggestions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_suggestions->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_suggestions->hide();
        QObject::connect(m_suggestions, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
            pick(m_suggestions->row(item));
        });
        // The chips are made at the zoom of the moment.
        ui::onStyleChanged(this, [this] { rebuildChips(); });
    }

    const QList<MailUserEntity> &recipients() const { return m_recipients; }
    QLineEdit *input() const { return m_input; }
    QListWidget *suggestionList() const { return m_suggestions; }
    bool hasSuggestions() const { return m_suggestions->isVisible() && m_suggestions->count() > 0; }

    void setRecipients(const QList<MailUserEntity> &recipients)
    {
        m_recipients = recipients;
        m_input->clear();
        hideSuggestions();
        rebuildChips();
    }

    // The typed text becomes a recipient as it stands.
    void commit()
    {
        const QString text = m_input->text().trimmed();
        m_input->clear();
        hideSuggestions();
        if (text.isEmpty())
            return;
        add(MailUserEntity{text, std::nullopt, std::nullopt});
    }

    void hideSuggestions()
    {
        m_found.clear();
        m_suggestions->clear();
        m_suggestions->hide();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_input || event->type() != QEvent::KeyPress)
            return QWidget::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        if (hasSuggestions() && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            const int step = key->key() == Qt::Key_Down ? 1 : -1;
            const int row = std::clamp(m_suggestions->currentRow() + step, 0, m_suggestions->count() - 1);
            m_suggestions->setCurrentRow(row);
            return true;
        }
        if (hasSuggestions() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            pick(std::max(0, m_suggestions->currentRow()));
            return true;
        }
        if (key->key() == Qt::Key_Backspace && m_input->text().isEmpty() && !m_recipients.isEmpty()) {
            m_recipients.removeLast();
            rebuildChips();
            changed();
            return true;
        }
        if ((key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) || key->key() == Qt::Key_Backtab) {
            commit();
            if (onTab) {
                onTab(key->key() == Qt::Key_Backtab);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void changed()
    {
        if (onChanged)
            onChanged();
    }

    void add(const MailUserEntity &user)
    {
        m_recipients << user;
        rebuildChips();
        changed();
    }

    void pick(int row)
    {
        if (row < 0 || row >= m_found.size())
            return;
        const MailUserEntity chosen = m_found.at(row);
        m_input->clear();
        hideSuggestions();
        add(chosen);
        m_input->setFocus();
    }

    void typed(const QString &text)
    {
        // A separator ends the typed text: what stands before it is a recipient.
        const qsizetype separator = text.indexOf(QRegularExpression(QStringLiteral("[, ]")));
        if (separator >= 0) {
            const QString before = text.left(separator).trimmed();
            m_input->setText(text.mid(separator + 1).trimmed());
            if (!before.isEmpty())
                add(MailUserEntity{before, std::nullopt, std::nullopt});
            hideSuggestions();
            return;
        }
        if (text.isEmpty() || !search)
            return;
        const int asked = ++m_searches;
        QPointer<RecipientField> self(this);
        startTask(
            [](QPointer<RecipientField> field, QCoro::Task<QList<MailUserEntity>> searching, QString query, int asked) -> QCoro::Task<> {
                const QList<MailUserEntity> found = co_await searching;
                if (!field || field->m_searches != asked || field->m_input->text() != query)
                    co_return;
                field->showSuggestions(query, found);
            }(self, search(text), text, asked),
            "finding contacts");
    }

    void showSuggestions(const QString &query, const QList<MailUserEntity> &found)
    {
        // Where the text stands earliest in the address or the name comes first; the
        // address breaks a tie, so the order is total.
        struct Ranked {
            qsizetype key;
            MailUserEntity user;
        };
        QList<Ranked> ranked;
        for (const MailUserEntity &user : found) {
            const qsizetype inAddress = user.email.indexOf(query);
            const qsizetype inName = user.name ? user.name->indexOf(query) : -1;
            if (inAddress < 0 && inName < 0)
                continue;
            const qsizetype key = inAddress < 0 ? inName : inName < 0 ? inAddress : std::min(inAddress, inName);
            ranked << Ranked{key, user};
        }
        std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) { return a.key < b.key; });
        m_found.clear();
        m_suggestions->clear();
        for (const Ranked &entry : ranked) {
            if (m_found.size() == kMaxSuggestions)
                break;
            m_found << entry.user;
            const QString name = entry.user.name.value_or(QString());
            m_suggestions->addItem(name.isEmpty() ? entry.user.email : entry.user.email + QStringLiteral("\n") + name);
        }
        if (m_found.isEmpty()) {
            m_suggestions->hide();
            return;
        }
        const QPoint below = mapTo(m_suggestionsParent, QPoint(0, height()));
        const int rowHeight = int(ui::px(46));
        m_suggestions->setGeometry(below.x(), below.y(), width(), rowHeight * int(m_found.size()) + 4);
        for (int i = 0; i < m_suggestions->count(); ++i)
            m_suggestions->item(i)->setSizeHint(QSize(width(), rowHeight));
        m_suggestions->setCurrentRow(0);
        m_suggestions->show();
        m_suggestions->raise();
    }

    void rebuildChips()
    {
        for (QWidget *chip : std::as_const(m_chips))
            delete chip;
        m_chips.clear();
        for (qsizetype i = 0; i < m_recipients.size(); ++i) {
            auto *chip = new QWidget(this);
            chip->setObjectName(QStringLiteral("composeChip"));
            chip->setAutoFillBackground(true);
            QPalette palette = chip->palette();
            palette.setColor(QPalette::Window, ui::themeScrimColor());
            chip->setPalette(palette);
            auto *row = new QHBoxLayout(chip);
            row->setContentsMargins(int(ui::px(8)), 0, int(ui::px(2)), 0);
            auto *caption = new QLabel(captionOf(m_recipients.at(i)), chip);
            caption->setObjectName(QStringLiteral("composeChipCaption"));
            caption->setFont(ui::bodyLargeTextStyle().font());
            row->addWidget(caption);
            ui::QuorinButton *remove = iconButton(QStringLiteral("composeChipRemove"), kRemoveGlyph, 12, chip);
            QPointer<RecipientField> self(this);
            remove->onTap = [self, i] {
                if (!self || i >= self->m_recipients.size())
                    return;
                self->m_recipients.removeAt(i);
                self->rebuildChips();
                self->changed();
            };
            row->addWidget(remove);
            chip->setFixedHeight(int(ui::px(26)));
            m_row->insertWidget(int(i), chip);
            m_chips << chip;
        }
    }

    QWidget *m_suggestionsParent;
    QHBoxLayout *m_row;
    QLineEdit *m_input;
    QListWidget *m_suggestions;
    QList<QWidget *> m_chips;
    QList<MailUserEntity> m_recipients;
    QList<MailUserEntity> m_found;
    int m_searches = 0;
};

struct ComposeMailWindow::Built {
    MailEntity mail;
    MimeMessage mime;
};

ComposeMailWindow::ComposeMailWindow(state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("composeMailWindow"));
    setAcceptDrops(true);
    setAutoFillBackground(true);
    // The window's fill follows the theme while it is open.
    ui::onStyleChanged(this, [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, ui::themeOutlineColor());
        setPalette(palette);
    });
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(new QWidget(this)); // the header's place, filled by rebuildHeader

    const QPointer<ComposeMailWindow> self(this);
    const auto searchContacts = [self](QString text) -> QCoro::Task<QList<MailUserEntity>> {
        if (!self || self->m_container.isDisposed())
            co_return QList<MailUserEntity>();
        const auto services = self->m_container.read(mailComposeServicesProvider);
        if (!services || !services->searchContacts || !services->mailAccounts)
            co_return QList<MailUserEntity>();
        // Contacts are offered only while the mail goes from one of the user's accounts.
        bool ownAccount = false;
        for (const MailUserEntity &account : services->mailAccounts())
            ownAccount = ownAccount || (account.email == self->m_from.email && account.type == self->m_from.type);
        if (!ownAccount)
            co_return QList<MailUserEntity>();
        auto searching = services->searchContacts(text);
        co_return co_await searching;
    };
    for (int kind = 0; kind < 3; ++kind) {
        const QString name = QString::fromLatin1(kRowNames[kind]);
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("composeRow_") + name);
        auto *line = new QHBoxLayout(row);
        ui::styleMargins(row, line, QMarginsF(16, 0, 12, 0));
        ui::styleSpacing(row, line, 12);
        line->addWidget(fieldLabel(name, row));
        m_fields[kind] = new RecipientField(name, this, row);
        m_fields[kind]->search = searchContacts;
        m_fields[kind]->onChanged = [self] {
            if (self)
                self->markChanged();
        };
        m_fields[kind]->onTab = [self, kind](bool back) {
            if (self)
                self->moveFocusFrom(kind, back);
        };
        line->addWidget(m_fields[kind], 1);
        if (kind == 0) {
            for (int toggle = 1; toggle < 3; ++toggle) {
                ui::QuorinButtonStyle style;
                style.padding = QMarginsF(8, 4, 8, 4);
                style.borderRadius = 6;
                style.backgroundColor = ui::ThemeColor(&ui::surfaceVariantColor);
                style.cursor = Qt::PointingHandCursor;
                auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity, row);
                button->setObjectName(QStringLiteral("composeShow_") + QString::fromLatin1(kRowNames[toggle]));
                button->setChild(new ui::TextLabel(QString::fromLatin1(kRowNames[toggle]), [] { return ui::labelLargeTextStyle(); },
                                                   ui::ThemeColor(&ui::themeOnBackgroundColor)));
                button->onTap = [self, toggle] {
                    if (!self)
                        return;
                    self->m_rows[toggle]->show();
                    (toggle == 1 ? self->m_ccToggle : self->m_bccToggle)->hide();
                    self->m_fields[toggle]->input()->setFocus();
                };
                line->addWidget(button);
                (toggle == 1 ? m_ccToggle : m_bccToggle) = button;
            }
        }
        m_rows[kind] = row;
        m_column->addWidget(row);
    }

    auto *fromRow = new QWidget(this);
    auto *fromLine = new QHBoxLayout(fromRow);
    ui::styleMargins(fromRow, fromLine, QMarginsF(16, 0, 12, 0));
    ui::styleSpacing(fromRow, fromLine, 12);
    fromLine->addWidget(fieldLabel(QStringLiteral("From"), fromRow));
    ui::QuorinButtonStyle fromStyle;
    fromStyle.padding = QMarginsF(8, 2, 8, 2);
    fromStyle.borderRadius = 6;
    fromStyle.backgroundColor = ui::ThemeColor(&ui::themeScrimColor);
    fromStyle.cursor = Qt::PointingHandCursor;
    m_fromButton = new ui::QuorinButton(fromStyle, ui::QuorinButtonAnimationType::scaleAndOpacity, fromRow);
    m_fromButton->setObjectName(QStringLiteral("composeFrom"));
    m_fromButton->onTap = [self] {
        if (!self || self->m_container.isDisposed())
            return;
        const auto services = self->m_container.read(mailComposeServicesProvider);
        QList<MailUserEntity> accounts{self->m_from};
        if (services && services->mailAccounts) {
            for (const MailUserEntity &account : services->mailAccounts()) {
                if (account.email != self->m_from.email)
                    accounts << account;
            }
        }
        QMenu menu(self);
        for (const MailUserEntity &account : accounts) {
            QAction *action = menu.addAction(captionOf(account));
            action->setCheckable(true);
            action->setChecked(account == self->m_from);
            QObject::connect(action, &QAction::triggered, self, [self, account] {
                if (!self)
                    return;
                self->m_from = account;
                self->markChanged();
                self->rebuildFrom();
                // The new account's own signature, when it has one; otherwise the block stays.
                const auto services = self->m_container.isDisposed() ? nullptr : self->m_container.read(mailComposeServicesProvider);
                if (services && services->defaultSignature) {
                    if (const std::optional<qint64> number = services->defaultSignature(account.email))
                        self->applySignature(*number);
                }
            });
        }
        menu.exec(self->m_fromButton->mapToGlobal(QPoint(0, self->m_fromButton->height() + 6)));
    };
    fromLine->addWidget(m_fromButton);
    fromLine->addStretch();
    m_column->addWidget(fromRow);

    m_subject = new SubjectField(this);
    m_subject->onEdited = [self] {
        if (self)
            self->markChanged();
    };
    m_subject->onTab = [self](bool back) {
        if (self)
            self->moveFocusFrom(kSubjectPart, back);
    };
    m_column->addWidget(m_subject);

    HtmlEditorCallbacks callbacks;
    callbacks.onChangeContent = [self](const QString &html) {
        if (!self)
            return;
        self->m_bodyHtml = html;
        // Only the body's own change follows what the editor holds now.
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        if (html.trimmed().isEmpty())
            self->m_bodyChanged = false;
        else
            self->m_bodyChanged = QString(html).remove(blanks) != self->initialComposeHtml().remove(blanks);
    };
    callbacks.onKeyDown = [self](std::optional<int> code) {
        if (self)
            self->editorKeyDown(code);
    };
    callbacks.onKeyUp = [self](std::optional<int> code) {
        if (self && code)
            self->m_pressedKeys.removeAll(*code);
    };
    callbacks.onMouseDown = [self] {
        if (self && self->m_toolbar)
            self->m_toolbar->closeMenu();
    };
    callbacks.onFocus = [self] {
        if (self)
            self->m_pressedKeys.clear();
    };
    callbacks.onFormat = [self](const EditorFormatState &state) {
        if (self && self->m_toolbar)
            self->m_toolbar->applyFormatSettings(state);
    };
    callbacks.onInit = [self] {
        // A closed window's editor starts empty for the next one and takes no keys.
        if (!self || !self->isVisible())
            return;
        // Where the person goes on: the first empty one of To and Subject, else the body
        // (a reply, a reopened draft).
        if (self->m_fields[0]->recipients().isEmpty())
            self->focusPart(0, Qt::OtherFocusReason);
        else if (self->m_subject->text().isEmpty())
            self->focusPart(kSubjectPart, Qt::OtherFocusReason);
        else
            self->focusPart(kBodyPart, Qt::OtherFocusReason);
    };
    m_editor = new HtmlEditor(QStringLiteral("Write your message here..."), std::move(callbacks), this);
    ui::onStyleChanged(m_editor, [editor = m_editor] { editor->setMinimumHeight(ui::ipx(120)); });
    m_column->addWidget(m_editor, 1);

    m_attachmentStrip = new QWidget(this);
    m_attachmentStrip->setObjectName(QStringLiteral("composeAttachments"));
    new QHBoxLayout(m_attachmentStrip);
    m_column->addWidget(m_attachmentStrip);

    m_toolbar = new HtmlEditorToolbar(m_editor, [self](QList<MailFileEntity> files) {
        if (self)
            self->addFiles(files);
    }, this);
    ui::styleFixedHeight(m_toolbar, 48);
    m_column->addWidget(m_toolbar);
    if (const auto services = container.isDisposed() ? nullptr : container.read(mailComposeServicesProvider);
        services && services->watchSignatures) {
        m_signatureWatch = services->watchSignatures([self] {
            if (self)
                self->refreshSignatures();
        });
    }
    refreshSignatures();

    m_dropOverlay = new QLabel(QStringLiteral("Drop to Attach"), this);
    m_dropOverlay->setObjectName(QStringLiteral("composeDropOverlay"));
    m_dropOverlay->setAlignment(Qt::AlignCenter);
    m_dropOverlay->setFont(ui::themeTitleMediumStyle().font());
    m_dropOverlay->setAutoFillBackground(true);
    ui::onStyleChanged(m_dropOverlay, [overlay = m_dropOverlay] {
        QPalette palette = overlay->palette();
        palette.setColor(QPalette::Window, ui::themeOutlineColor());
        overlay->setPalette(palette);
    });
    m_dropOverlay->hide();

    // What is made afresh on a change is made at the zoom and in the theme of the moment.
    ui::onStyleChanged(this, [self] {
        if (!self)
            return;
        self->rebuildHeader();
        self->rebuildFrom();
        self->rebuildAttachments();
    });
}

ComposeMailWindow::~ComposeMailWindow() = default;

const QList<MailUserEntity> &ComposeMailWindow::recipients(int kind) const
{
    return m_fields[std::clamp(kind, 0, 2)]->recipients();
}

void ComposeMailWindow::setUp(const ComposeRequest &request)
{
    ++m_setUps;
    m_request = request;
    m_localMailId = newUuid();
    m_fieldsChanged = m_bodyChanged = m_submitting = m_dragging = false;
    m_bodyHtml.reset();
    m_pressedKeys.clear();
    m_failedFileIds.clear();
    m_attachments.clear();
    m_inlineImages.clear();

    const std::shared_ptr<const MailComposeServices> services =
        m_container.isDisposed() ? nullptr : m_container.read(mailComposeServicesProvider);
    const QList<MailUserEntity> accounts = services && services->mailAccounts ? services->mailAccounts() : QList<MailUserEntity>();
    if (request.from) {
        m_from = *request.from;
        if (!m_from.type) {
            for (const MailUserEntity &account : accounts) {
                if (account.email == m_from.email)
                    m_from.type = account.type;
            }
        }
    } else if (!accounts.isEmpty()) {
        m_from = accounts.first();
    } else if (services && services->placeholderSender) {
        m_from = services->placeholderSender();
    } else {
        m_from = MailUserEntity{};
    }
    if (!m_from.type)
        m_from.type = MailEntityType::google;

    const QList<MailUserEntity> *lists[] = {&request.to, &request.cc, &request.bcc};
    for (int kind = 0; kind < 3; ++kind)
        m_fields[kind]->setRecipients(*lists[kind]);
    m_rows[1]->setVisible(!request.cc.isEmpty());
    m_rows[2]->setVisible(!request.bcc.isEmpty());
    m_ccToggle->setVisible(request.cc.isEmpty());
    m_bccToggle->setVisible(request.bcc.isEmpty());
    m_subject->setText(request.subject.value_or(QString()));

    m_signatureBlock.reset();
    if (services && services->defaultSignature) {
        if (const std::optional<qint64> number = services->defaultSignature(m_from.email)) {
            for (const ComposeSignature &signature : std::as_const(m_signatures)) {
                if (signature.number == *number)
                    m_signatureBlock = signatureBlock(sanitizeQuotedHtml(signature.html));
            }
        }
    }

    const QString html = request.html.value_or(QString());
    for (const MailFileEntity &file : request.attachments) {
        if (!file.cid.isEmpty() && html.contains(QStringLiteral("cid:") + file.cid))
            m_inlineImages << file;
        else
            m_attachments << file;
    }
    rebuildHeader();
    rebuildFrom();
    rebuildAttachments();
    setDragging(false);
    if (m_toolbar)
        m_toolbar->closeMenu();
    m_editor->restart(initialComposeHtml());
    if (request.messageId)
        downloadFiles();
}

QString ComposeMailWindow::initialComposeHtml() const
{
    QString html = m_request.html.value_or(QString());
    // A draft that has its block already keeps it; otherwise the signature stands above
    // whatever the window was opened with, below an empty line for the new text.
    if (!html.contains(kSignatureId) && m_signatureBlock)
        html.prepend(*m_signatureBlock);
    for (const MailFileEntity &image : m_inlineImages) {
        if (image.base64Data)
            html.replace(QStringLiteral("cid:") + image.cid,
                         QStringLiteral("data:") + image.mimeType + QStringLiteral(";base64,") + *image.base64Data);
    }
    return html;
}

ComposeRequest ComposeMailWindow::content() const
{
    ComposeRequest content = m_request;
    content.from = m_from;
    content.to = m_fields[0]->recipients();
    content.cc = m_fields[1]->recipients();
    content.bcc = m_fields[2]->recipients();
    content.subject = m_subject->text();
    content.html = m_bodyHtml.value_or(initialComposeHtml());
    content.attachments = m_attachments + m_inlineImages;
    content.saveOnClose = false;
    return content;
}

void ComposeMailWindow::refreshSignatures()
{
    const auto services = m_container.isDisposed() ? nullptr : m_container.read(mailComposeServicesProvider);
    m_signatures = services && services->signatures ? services->signatures() : QList<ComposeSignature>();
    QList<qint64> numbers;
    for (const ComposeSignature &signature : std::as_const(m_signatures))
        numbers << signature.number;
    const QPointer<ComposeMailWindow> self(this);
    m_toolbar->setSignatures(numbers, [self](qint64 number) {
        if (!self)
            return;
        self->markChanged();
        self->applySignature(number);
    });
}

void ComposeMailWindow::applySignature(qint64 number)
{
    std::optional<QString> html;
    for (const ComposeSignature &signature : std::as_const(m_signatures)) {
        if (signature.number == number)
            html = sanitizeQuotedHtml(signature.html);
    }
    m_editor->evaluate(editor_script::applySignature(html));
}

void ComposeMailWindow::rebuildHeader()
{
    const QPointer<ComposeMailWindow> self(this);
    ui::HeaderAction close;
    close.key = QStringLiteral("composeClose");
    close.icon = kCloseGlyph;
    close.onTap = [self] {
        if (self && self->onCloseRequested)
            self->onCloseRequested(true);
    };
    QList<ui::HeaderAction> trailing;
    if (m_request.draftId) {
        ui::HeaderAction discard;
        discard.key = QStringLiteral("composeDiscard");
        discard.icon = kDiscardGlyph;
        discard.backgroundColor = ui::ThemeColor(&ui::themeScrimColor);
        discard.onTap = [self] {
            if (self)
                self->discardDraft();
        };
        trailing << discard;
    }
    ui::HeaderAction send;
    send.key = QStringLiteral("composeSend");
    send.backgroundColor = ui::ThemeColor(&ui::currentPrimaryColor);
    send.child = [] {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(int(ui::px(6)));
        row->addWidget(new ui::IconView(kSendGlyph, 16, ui::ThemeColor(&ui::themeOnPrimaryColor), content));
        row->addWidget(new ui::TextLabel(QStringLiteral("Send"), [] { return ui::labelLargeTextStyle(); },
                                         ui::ThemeColor(&ui::themeOnPrimaryColor), content));
        return content;
    };
    send.onTap = [self] {
        if (self)
            self->send();
    };
    trailing << send;
    auto *header = new ui::PanelHeader(m_request.title.value_or(QStringLiteral("New Message")), {close}, trailing);
    header->setObjectName(QStringLiteral("composeHeader"));
    QLayoutItem *old = m_column->takeAt(0);
    if (old) {
        delete old->widget();
        delete old;
    }
    m_column->insertWidget(0, header);
    m_header = header;
}

void ComposeMailWindow::rebuildFrom()
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(ui::px(6)));
    auto *label = new QLabel(captionOf(m_from), content);
    label->setObjectName(QStringLiteral("composeFromCaption"));
    label->setFont(ui::bodyLargeTextStyle().font());
    row->addWidget(label);
    row->addWidget(new ui::IconView(kMenuGlyph, 12, ui::ThemeColor(&ui::themeOutlineVariantColor), content));
    m_fromButton->setChild(content);
}

void ComposeMailWindow::rebuildAttachments()
{
    auto *row = static_cast<QHBoxLayout *>(m_attachmentStrip->layout());
    while (QLayoutItem *item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    row->setContentsMargins(int(ui::px(16)), int(ui::px(8)), int(ui::px(4)), int(ui::px(12)));
    row->setSpacing(int(ui::px(8)));
    const QPointer<ComposeMailWindow> self(this);
    for (const MailFileEntity &file : std::as_const(m_attachments)) {
        auto *chip = new QWidget(m_attachmentStrip);
        chip->setObjectName(QStringLiteral("composeAttachment"));
        chip->setFixedSize(int(ui::px(192)), int(ui::px(50)));
        auto *line = new QHBoxLayout(chip);
        line->setContentsMargins(int(ui::px(12)), 0, 0, 0);
        const bool failed = m_failedFileIds.contains(file.id);
        auto *name = new QLabel(file.name, chip);
        name->setObjectName(QStringLiteral("composeAttachmentName"));
        name->setFont(ui::bodyLargeTextStyle().font());
        if (failed)
            name->setToolTip(QStringLiteral("This file could not be downloaded"));
        line->addWidget(name, 1);
        if (!file.data && !failed)
            line->addWidget(new ui::LoadingSpinner(8, ui::ThemeColor(&ui::themeOnSurfaceColor), chip));
        ui::QuorinButton *remove = iconButton(QStringLiteral("composeAttachmentRemove"), kCloseGlyph, 10, chip);
        const QString id = file.id;
        remove->onTap = [self, id] {
            if (!self)
                return;
            self->m_attachments.removeIf([&id](const MailFileEntity &f) { return f.id == id; });
            self->m_failedFileIds.removeAll(id);
            self->markChanged();
            self->rebuildAttachments();
        };
        line->addWidget(remove);
        row->addWidget(chip);
    }
    row->addStretch();
    m_attachmentStrip->setVisible(!m_attachments.isEmpty());
}

void ComposeMailWindow::addFiles(const QList<MailFileEntity> &files)
{
    m_attachments << files;
    markChanged();
    rebuildAttachments();
}

void ComposeMailWindow::downloadFiles()
{
    QStringList ids;
    // A file that came with its bytes (one the mail carried itself) needs no fetch.
    for (MailFileEntity &image : m_inlineImages) {
        if (image.data && !image.base64Data)
            image.base64Data = QString::fromLatin1(image.data->toBase64());
    }
    for (const MailFileEntity &file : m_attachments + m_inlineImages) {
        if (!file.data)
            ids << file.id;
    }
    const std::shared_ptr<MailListController> mailList =
        m_container.isDisposed() ? nullptr : m_container.notifierIfExists(mailListControllerProvider);
    if (ids.isEmpty() || !mailList)
        return;
    const QPointer<ComposeMailWindow> self(this);
    const int setUp = m_setUps;
    auto fetching = mailList->fetchAttachmentsForMail(ids, m_from.email, *m_request.messageId, *m_from.type);
    startTask(
        [](QPointer<ComposeMailWindow> window, int setUp, QStringList ids,
           QCoro::Task<std::optional<MailAttachmentData>> fetching) -> QCoro::Task<> {
            const std::optional<MailAttachmentData> bytes = co_await fetching;
            if (!window || window->m_setUps != setUp)
                co_return;
            bool images = false;
            for (const QString &id : ids) {
                const std::optional<QByteArray> data = bytes ? bytes->value(id) : std::nullopt;
                for (QList<MailFileEntity> *list : {&window->m_attachments, &window->m_inlineImages}) {
                    for (MailFileEntity &file : *list) {
                        if (file.id != id)
                            continue;
                        if (!data) {
                            // The chip stays, marked: Send says so instead of leaving it out.
                            window->m_failedFileIds << id;
                            continue;
                        }
                        file.data = *data;
                        if (list == &window->m_inlineImages) {
                            file.base64Data = QString::fromLatin1(data->toBase64());
                            images = true;
                        }
                    }
                }
            }
            window->rebuildAttachments();
            if (images && window->m_editor->isReady())
                window->m_editor->setText(window->initialComposeHtml());
        }(self, setUp, ids, std::move(fetching)),
        "downloading the files of a composed mail");
}

void ComposeMailWindow::moveFocusFrom(int part, bool back)
{
    // To, Cc and Bcc where shown, Subject, the body; Shift+Tab in To goes round to the body.
    QList<int> order;
    for (int kind = 0; kind < 3; ++kind) {
        if (kind == 0 || !m_rows[kind]->isHidden())
            order << kind;
    }
    order << kSubjectPart << kBodyPart;
    const qsizetype at = order.indexOf(part);
    if (at < 0)
        return;
    const int target = back ? (at == 0 ? kBodyPart : order.at(at - 1)) : (at + 1 < order.size() ? order.at(at + 1) : 0);
    focusPart(target, back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

void ComposeMailWindow::focusPart(int part, Qt::FocusReason reason)
{
    if (part < 3) {
        m_fields[part]->input()->setFocus(reason);
    } else if (part == kSubjectPart) {
        m_subject->edit(reason);
    } else if (QWidget *keys = m_editor->keyTarget()) {
        keys->setFocus(reason);
        m_editor->focusEditor();
    }
}

void ComposeMailWindow::commitTypedRecipients()
{
    for (RecipientField *field : m_fields)
        field->commit();
}

void ComposeMailWindow::notify(const QString &text)
{
    if (m_container.isDisposed())
        return;
    if (const std::shared_ptr<NoticeController> notices = m_container.notifierIfExists(noticeProvider); notices && notices->mounted())
        notices->show(Notice{text, {}});
}

ComposeMailWindow::Built ComposeMailWindow::build(bool asDraft)
{
    QString html = m_bodyHtml.value_or(QString());
    // Pictures put into the body travel as inline parts the HTML names by content id;
    // one already held as an inline image keeps its id.
    static const QRegularExpression image(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression source(QStringLiteral("\\bsrc=\"data:([^;\"]*);base64,([^\"]*)\""));
    static const QRegularExpression fileName(QStringLiteral("\\bdata-filename=\"([^\"]*)\""));
    QString rewritten;
    qsizetype done = 0;
    for (auto it = image.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch tag = it.next();
        QString element = tag.captured(0);
        const QRegularExpressionMatch src = source.match(element);
        if (src.hasMatch()) {
            const QString base64 = src.captured(2);
            QString cid;
            for (const MailFileEntity &held : std::as_const(m_inlineImages)) {
                if (held.base64Data == base64)
                    cid = held.cid;
            }
            if (cid.isEmpty()) {
                MailFileEntity added;
                added.cid = newUuid();
                added.id = newUuid();
                const QRegularExpressionMatch named = fileName.match(element);
                added.name = named.hasMatch() ? QFileInfo(named.captured(1)).fileName() : newUuid();
                added.data = QByteArray::fromBase64(base64.toLatin1());
                added.base64Data = base64;
                added.mimeType = src.captured(1);
                m_inlineImages << added;
                cid = added.cid;
            }
            element.replace(src.capturedStart(0), src.capturedLength(0), QStringLiteral("src=\"cid:") + cid + QStringLiteral("\""));
        }
        rewritten += html.mid(done, tag.capturedStart(0) - done) + element;
        done = tag.capturedEnd(0);
    }
    rewritten += html.mid(done);

    ComposedMail composed;
    composed.from = MimeAddress{m_from.name.value_or(QString()), m_from.email};
    QList<MimeAddress> *lists[] = {&composed.to, &composed.cc, &composed.bcc};
    for (int kind = 0; kind < 3; ++kind) {
        for (const MailUserEntity &user : m_fields[kind]->recipients()) {
            // A draft keeps what can be written; a send refuses before it gets here.
            if (isWritableAddress(user.email))
                *lists[kind] << MimeAddress{user.name.value_or(QString()), user.email};
        }
    }
    composed.subject = m_subject->text();
    // The editor's HTML goes out as it was written: text typed as "&lt;b&gt;" stays text.
    composed.html = rewritten;
    for (const MailFileEntity &file : std::as_const(m_attachments)) {
        if (file.data)
            composed.files << MimeFile{file.name, file.mimeType, *file.data,
                                       file.cid.isEmpty() ? std::nullopt : std::optional<QString>(file.cid), false};
    }
    for (const MailFileEntity &file : std::as_const(m_inlineImages)) {
        if (file.data && rewritten.contains(QStringLiteral("cid:") + file.cid))
            composed.files << MimeFile{file.name, file.mimeType, *file.data, file.cid, true};
    }
    if (m_request.replyTo)
        setReplyHeaders(composed, *m_request.replyTo);
    MimeMessage mime = MimeMessage::compose(composed);
    MailEntity mail = mailEntityFromMime(m_request.draftId, m_from, *m_from.type, m_localMailId, mime, m_subject->text(),
                                         m_request.threadId, asDraft ? std::optional<QString>(html) : std::nullopt,
                                         m_request.replyTo);
    return Built{std::move(mail), std::move(mime)};
}

void ComposeMailWindow::send()
{
    commitTypedRecipients();
    if (m_submitting || m_fields[0]->recipients().isEmpty())
        return;
    for (int kind = 0; kind < 3; ++kind) {
        for (const MailUserEntity &user : m_fields[kind]->recipients()) {
            if (!isWritableAddress(user.email)) {
                notify(QStringLiteral("Check the address \"") + user.email + QStringLiteral("\": the mail cannot be sent to it"));
                return;
            }
        }
    }
    for (const MailFileEntity &file : std::as_const(m_attachments)) {
        if (!file.data) {
            notify(m_failedFileIds.contains(file.id)
                       ? QStringLiteral("\"") + file.name + QStringLiteral("\" could not be downloaded: remove it to send without it")
                       : QStringLiteral("\"") + file.name + QStringLiteral("\" is still downloading"));
            return;
        }
    }
    if (m_container.isDisposed() || !m_container.notifierIfExists(mailListControllerProvider)) {
        notify(QString::fromLatin1(kMailSendFailedText));
        return;
    }
    m_submitting = true;
    std::optional<Built> built;
    try {
        built = build(false);
    } catch (const std::exception &error) {
        m_submitting = false;
        notify(QString::fromLatin1(kMailSendFailedText) + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        return;
    }
    ComposedSend composed{m_localMailId, built->mail, built->mime, content()};
    startTask(MailSending(m_container).sendWithUndo(std::move(composed)), "sending a mail");
    startTask(trackEvent(QStringLiteral("mail_sent")), "recording a sent mail");
    if (onCloseRequested)
        onCloseRequested(false);
}

void ComposeMailWindow::discardDraft()
{
    if (!m_request.draftId || m_submitting)
        return;
    m_submitting = true;
    const MailEntity draft = mailEntityFromMime(m_request.draftId, m_from, *m_from.type, std::nullopt, std::nullopt, m_subject->text());
    startTask(MailSending(m_container).deleteDraftWithCounts(draft), "discarding a draft");
    if (onCloseRequested)
        onCloseRequested(false);
}

void ComposeMailWindow::leave(bool closedWithCloseControl)
{
    if (m_toolbar)
        m_toolbar->closeMenu();
    for (RecipientField *field : m_fields)
        field->hideSuggestions();
    commitTypedRecipients();
    if (m_submitting || !(isChanged() || m_request.saveOnClose) || m_container.isDisposed())
        return;
    m_submitting = true;
    try {
        Built built = build(true);
        startTask(MailSending(m_container).saveDraftAfterFrame(built.mail, !closedWithCloseControl), "saving a draft");
    } catch (const std::exception &error) {
        notify(QStringLiteral("The draft could not be saved: ") + QString::fromUtf8(error.what()));
    }
}

bool ComposeMailWindow::closeShortcutAction()
{
    if (m_toolbar && m_toolbar->isMenuOpen()) {
        m_toolbar->closeMenu();
        return true;
    }
    for (RecipientField *field : m_fields) {
        if (field->hasSuggestions()) {
            field->hideSuggestions();
            return true;
        }
    }
    if (onCloseRequested)
        onCloseRequested(false);
    return true;
}

void ComposeMailWindow::editorKeyDown(std::optional<int> code)
{
    if (!code)
        return;
    if (!m_pressedKeys.contains(*code))
        m_pressedKeys << *code;
    const bool command = m_pressedKeys.contains(17) || m_pressedKeys.contains(91);
    if (*code == 13 && command) {
        m_pressedKeys.clear();
        send();
    } else if (*code == 27) {
        closeShortcutAction();
    }
}

void ComposeMailWindow::keyPressEvent(QKeyEvent *event)
{
    // Keys typed in the page reach the window through the page's own report; the view
    // hands the same keys on to its parents as well, which must not act a second time.
    const QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == m_editor || m_editor->isAncestorOf(focus))) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        closeShortcutAction();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::ControlModifier) {
        send();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ComposeMailWindow::setDragging(bool dragging)
{
    m_dragging = dragging;
    if (dragging) {
        const int top = m_subject->geometry().bottom() + 1;
        m_dropOverlay->setGeometry(0, top, width(), std::max(0, m_toolbar->geometry().top() - top));
        m_dropOverlay->show();
        m_dropOverlay->raise();
    } else {
        m_dropOverlay->hide();
    }
    update();
}

void ComposeMailWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    setDragging(true);
}

void ComposeMailWindow::dragLeaveEvent(QDragLeaveEvent *)
{
    setDragging(false);
}

void ComposeMailWindow::dropEvent(QDropEvent *event)
{
    QList<MailFileEntity> files;
    QStringList unreadable;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!QFileInfo(path).isFile()) {
            unreadable << QFileInfo(path).fileName();
            continue;
        }
        MailFileEntity file = droppedFileToMailFile(path);
        if (!file.data) {
            unreadable << file.name;
            continue;
        }
        files << file;
    }
    event->acceptProposedAction();
    setDragging(false);
    if (!files.isEmpty())
        addFiles(files);
    if (!unreadable.isEmpty())
        notify(QStringLiteral("Not attached, it could not be read: ") + unreadable.join(QStringLiteral(", ")));
}

} // namespace quorin::mail_ui
