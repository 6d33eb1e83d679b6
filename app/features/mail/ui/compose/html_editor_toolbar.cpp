/*
 * Shows the formatting buttons of the compose editor, sends their commands through HtmlEditor and
 * opens the menus, the colour picker and the link panel as overlays on the root host. m_state is
 * the last known format at the caret: a press flips its flag at once, and applyFormatSettings
 * later replaces the whole state with what the page reports. refresh draws the buttons from that
 * state. openMenu and closeMenu manage the one open layer, so opening a menu closes the one before
 * it.
 */
#include "app/features/mail/ui/compose/html_editor_toolbar.h"

#include "app/features/mail/ui/compose/editor_color_picker_dialog.h"
#include "app/features/mail/ui/compose/html_editor.h"
#include "app/ui/app_icons.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QUuid>
#include <QVBoxLayout>

namespace quorin::mail_ui {

namespace {

constexpr char32_t kFontSizeGlyph = 61696, kBoldGlyph = 61697, kItalicGlyph = 61698, kUnderlineGlyph = 61699,
                   kColorGlyph = 61700, kAlignLeftGlyph = 61701, kAlignCenterGlyph = 61702, kAlignRightGlyph = 61703,
                   kJustifyGlyph = 61704, kNumberedGlyph = 61705, kBulletedGlyph = 61706, kIndentGlyph = 61707,
                   kOutdentGlyph = 61708, kImageGlyph = 61709, kAttachGlyph = 61710, kLinkGlyph = 61711,
                   kSignatureGlyph = 61712;

// The layer over the window while a menu is open: a press outside the panel closes it
// and reaches nothing beneath.
class MenuLayer : public QWidget {
public:
    // Set by openMenu once the layer exists; while it is empty, a press is just swallowed.
    std::function<void()> onOutsidePress;
    explicit MenuLayer(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("editorToolbarMenuLayer")); }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepting the event keeps it from travelling on to the parent. Presses inside a list
        // menu or the link panel do not get here, because those panels set WA_NoMousePropagation.
        event->accept();
        if (onOutsidePress)
            onOutsidePress();
    }
};

// Reads the whole file into memory. A file that cannot be opened still gives an entity with its
// name, id and type, but without data.
MailFileEntity pickedFile(const QString &path)
{
    QFile file(path);
    MailFileEntity entity;
    entity.name = QFileInfo(path).fileName();
    // A new id for each pick, so the same file chosen twice gives two separate attachments.
    entity.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // MatchExtension judges by the name alone and does not look into the content.
    entity.mimeType = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    // This is the database's answer for an unknown type, so it is stored as no type at all.
    if (entity.mimeType == QLatin1String("application/octet-stream"))
        entity.mimeType.clear();
    if (file.open(QIODevice::ReadOnly))
        entity.data = file.readAll();
    return entity;
}

} // namespace

// The buttons stand in the row in the order they are added here.
HtmlEditorToolbar::HtmlEditorToolbar(HtmlEditor *editor, FilesAttached onFilesAttached, QWidget *parent)
    : QWidget(parent), m_editor(editor), m_onFilesAttached(std::move(onFilesAttached))
{
    setObjectName(QStringLiteral("htmlEditorToolbar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(5, 5, 5, 5);
    row->setSpacing(2);
    QPointer<HtmlEditorToolbar> self(this);
    // Buttons that open a menu are added without a handler and get it afterwards, because the
    // handler needs the button itself as the menu's anchor.
    ui::QuorinButton *fontSize = addButton(QStringLiteral("fontSize"), kFontSizeGlyph, {});
    fontSize->onTap = [self, fontSize] {
        if (!self)
            return;
        QList<std::pair<QString, std::function<void()>>> entries;
        const std::pair<const char *, int> sizes[] = {{"Small", 10}, {"Normal", 13}, {"Large", 18}, {"Huge", 32}};
        for (const auto &[label, size] : sizes) {
            // The size is copied into the entry's handler, as the table is a local that is gone by
            // the time someone presses the entry.
            entries.append({QString::fromLatin1(label), [self, size = size] {
                                if (self && self->m_editor)
                                    self->m_editor->evaluate(editor_script::fontSize(size));
                            }});
        }
        // Heights are passed unscaled; openListMenu and openMenu apply ui::px to them.
        self->openListMenu(fontSize, entries, 178);
    };
    addButton(QStringLiteral("bold"), kBoldGlyph, [self] { self->toggle(&EditorFormatState::bold, QStringLiteral("bold")); });
    addButton(QStringLiteral("italic"), kItalicGlyph, [self] { self->toggle(&EditorFormatState::italic, QStringLiteral("italic")); });
    addButton(QStringLiteral("underline"), kUnderlineGlyph,
              [self] { self->toggle(&EditorFormatState::underline, QStringLiteral("underline")); });
    ui::QuorinButton *color = addButton(QStringLiteral("color"), kColorGlyph, {});
    color->onTap = [self, color] {
        if (self)
            self->openColorDialog(color);
    };
    ui::QuorinButton *align = addButton(QStringLiteral("align"), kJustifyGlyph, {});
    align->onTap = [self, align] {
        if (!self)
            return;
        QList<std::pair<QString, std::function<void()>>> entries;
        // The number is the position in EditorFormatState::align (left 0, center 1, right 2,
        // justify 3), which differs from the order in the menu.
        const std::tuple<const char *, const char *, int> choices[] = {
            {"Justify", "justifyFull", 3}, {"Left", "justifyLeft", 0}, {"Center", "justifyCenter", 1}, {"Right", "justifyRight", 2}};
        for (const auto &[label, command, flag] : choices) {
            entries.append({QString::fromLatin1(label), [self, command = command, flag = flag] {
                                if (!self || !self->m_editor)
                                    return;
                                self->m_editor->execCommand(QString::fromLatin1(command));
                                // Shown without waiting for the page; its next report replaces the
                                // whole of m_state.
                                self->m_state.align[std::size_t(flag)] = !self->m_state.align[std::size_t(flag)];
                                self->refresh();
                            }});
        }
        self->openListMenu(align, entries, 156);
    };
    addButton(QStringLiteral("numbered"), kNumberedGlyph,
              [self] { self->toggle(&EditorFormatState::numbered, QStringLiteral("insertOrderedList")); });
    addButton(QStringLiteral("bulleted"), kBulletedGlyph,
              [self] { self->toggle(&EditorFormatState::bulleted, QStringLiteral("insertUnorderedList")); });
    // Indent and outdent have no on or off state to show, so they send the command and leave
    // m_state alone.
    addButton(QStringLiteral("indent"), kIndentGlyph, [self] {
        if (self && self->m_editor)
            self->m_editor->execCommand(QStringLiteral("indent"));
    });
    addButton(QStringLiteral("outdent"), kOutdentGlyph, [self] {
        if (self && self->m_editor)
            self->m_editor->execCommand(QStringLiteral("outdent"));
    });
    addButton(QStringLiteral("image"), kImageGlyph, [self] {
        if (self)
            self->insertImage();
    });
    ui::QuorinButton *link = addButton(QStringLiteral("link"), kLinkGlyph, {});
    link->onTap = [self, link] {
        if (!self || !self->m_editor)
            return;
        // What the caret stands in decides whether the panel edits a link or makes one.
        self->m_editor->evaluate(editor_script::linkAtCaret(), [self, link](const QVariant &value) {
            if (!self)
                return;
            // An answer that is no JSON object gives an empty one, so url and text are empty and
            // the panel opens for a new link.
            const QJsonObject found = QJsonDocument::fromJson(value.toString().toUtf8()).object();
            self->openLinkPanel(link, found.value(QStringLiteral("url")).toString(), found.value(QStringLiteral("text")).toString());
        });
    };
    ui::QuorinButton *signature = addButton(QStringLiteral("signature"), kSignatureGlyph, {});
    // Stays hidden until setSignatures passes a list.
    signature->hide();
    signature->onTap = [self, signature] {
        if (!self || !self->m_signatures)
            return;
        QList<std::pair<QString, std::function<void()>>> entries;
        // Makes one handler per number. The callback is looked up at the press, so a menu already
        // open uses the one set last.
        const auto pick = [self](qint64 number) {
            return [self, number] {
                if (self && self->m_onSignaturePicked)
                    self->m_onSignaturePicked(number);
            };
        };
        // -1 is how the callback learns that no signature is wanted.
        entries.append({QStringLiteral("None"), pick(-1)});
        // The numbers count from zero and the labels from one: number 0 is shown as "Signature 1".
        for (const qint64 number : std::as_const(*self->m_signatures))
            entries.append({QStringLiteral("Signature ") + QString::number(number + 1), pick(number)});
        // 36 for each entry plus 12 for the panel's upper and lower margins of 6: "None" and two
        // signatures give 3 * 36 + 12 = 120.
        self->openListMenu(signature, entries, 36.0 * double(entries.size()) + 12);
    };
    // Without a receiver for the files there is no attach button at all.
    if (m_onFilesAttached) {
        addButton(QStringLiteral("attach"), kAttachGlyph, [self] {
            if (self)
                self->attachFiles();
        });
    }
    // Takes up the spare width at the end so the buttons stay together at the start of the row.
    row->addStretch();
    // m_state starts with every flag off, so this first pass shows the align button with the
    // justify icon.
    refresh();
}

// An open menu is a child of the root host and not of the toolbar, so it would stay on screen if
// it were not closed here.
HtmlEditorToolbar::~HtmlEditorToolbar()
{
    closeMenu();
}

// No list hides the button, while an empty list still shows it with "None" as the single entry.
void HtmlEditorToolbar::setSignatures(std::optional<QList<qint64>> numbers, SignaturePicked onPicked)
{
    m_signatures = std::move(numbers);
    m_onSignaturePicked = std::move(onPicked);
    if (ui::QuorinButton *b = button(QStringLiteral("signature")))
        b->setVisible(m_signatures.has_value());
}

ui::QuorinButton *HtmlEditorToolbar::addButton(const QString &name, char32_t glyph, std::function<void()> onTap)
{
    ui::QuorinButtonStyle style;
    style.padding = QMarginsF(6, 6, 6, 6);
    style.borderRadius = 6;
    style.cursor = Qt::PointingHandCursor;
    auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scale, this);
    // button() finds the buttons by this name, for example "editorToolbar_bold", so each name may
    // be used once.
    button->setObjectName(QStringLiteral("editorToolbar_") + name);
    button->setChild(new ui::IconView(glyph, 20, ui::ThemeColor(&ui::themeOnBackgroundColor)));
    button->onTap = std::move(onTap);
    // The cast relies on the constructor having installed a QHBoxLayout before the first button is
    // added.
    static_cast<QHBoxLayout *>(layout())->addWidget(button);
    m_buttons << button;
    return button;
}

// Gives null for a name that was not added, such as "attach" without a files callback, so callers
// test the result.
ui::QuorinButton *HtmlEditorToolbar::button(const QString &name) const
{
    return findChild<ui::QuorinButton *>(QStringLiteral("editorToolbar_") + name);
}

// The member pointer picks the flag that belongs to the command. Flipping it here lets the button
// answer the press at once: with bold off, a press sends "bold" and marks the button before any
// report comes back.
void HtmlEditorToolbar::toggle(bool EditorFormatState::*flag, const QString &command)
{
    if (!m_editor)
        return;
    m_editor->execCommand(command);
    m_state.*flag = !(m_state.*flag);
    refresh();
}

void HtmlEditorToolbar::applyFormatSettings(const EditorFormatState &state)
{
    // Replaces every flag and colour together, including those that presses flipped ahead of the
    // report.
    m_state = state;
    refresh();
}

void HtmlEditorToolbar::refresh()
{
    const auto mark = [this](const QString &name, bool on) {
        if (ui::QuorinButton *b = button(name)) {
            if (auto *icon = qobject_cast<ui::IconView *>(b->child()))
                icon->setColor(ui::ThemeColor(on ? &ui::currentPrimaryColor : &ui::themeOnBackgroundColor));
            b->setSelected(on);
        }
    };
    mark(QStringLiteral("bold"), m_state.bold);
    mark(QStringLiteral("italic"), m_state.italic);
    mark(QStringLiteral("underline"), m_state.underline);
    mark(QStringLiteral("numbered"), m_state.numbered);
    mark(QStringLiteral("bulleted"), m_state.bulleted);
    if (ui::QuorinButton *b = button(QStringLiteral("align"))) {
        if (auto *icon = qobject_cast<ui::IconView *>(b->child())) {
            // The first flag set wins, in the order left, center, right; with none of them set the
            // icon is the justify one.
            const char32_t glyph = m_state.align[0] ? kAlignLeftGlyph
                                   : m_state.align[1] ? kAlignCenterGlyph
                                   : m_state.align[2] ? kAlignRightGlyph
                                                      : kJustifyGlyph;
            icon->setCode(glyph);
        }
    }
}

void HtmlEditorToolbar::closeMenu()
{
    if (m_menu) {
        if (ui::RootHost *root = ui::UiGlobals::rootHost())
            root->removeOverlay(m_menu);
        // Closing often starts in a handler of the layer or of a button inside it, which is still
        // running; deleting at once would pull the object from under that call.
        m_menu->deleteLater();
    }
    // The panel is a child of the layer and goes with it, so both pointers are cleared together.
    m_menu = nullptr;
    m_panel = nullptr;
}

// Takes over the panel, which becomes a child of the layer and is deleted with it. The height is
// unscaled.
void HtmlEditorToolbar::openMenu(ui::QuorinButton *anchor, QWidget *panel, double height)
{
    // Comes first because m_menu and m_panel hold a single menu; overwriting them would leave the
    // earlier layer with nothing to close it.
    closeMenu();
    ui::RootHost *root = ui::UiGlobals::rootHost();
    if (!root) {
        delete panel;
        return;
    }
    auto *layer = new MenuLayer(root);
    QPointer<HtmlEditorToolbar> self(this);
    layer->onOutsidePress = [self] {
        if (self)
            self->closeMenu();
    };
    panel->setParent(layer);
    m_menu = layer;
    m_panel = panel;
    const QPointer<QWidget> anchorGuard(anchor);
    ui::OverlayPlacement placement;
    placement.fill = true;
    // The root host keeps this function for placing the layer, so the anchor is held through a
    // guard: once the button is gone, the layer still fills the window and the panel stays where
    // it was.
    placement.place = [layer, panel, anchorGuard, height, root] {
        layer->setGeometry(root->rect());
        if (!anchorGuard)
            return;
        const QPoint at = anchorGuard->mapTo(root, QPoint(0, 0));
        // A panel that already has a width keeps it; otherwise it gets 200 scaled units, at most
        // the width of the root.
        const int width = panel->width() > 0 ? panel->width() : int(std::min<double>(ui::px(200), root->width()));
        // Starts at the button's left edge and is pulled inside with a margin of 16. With unscaled
        // units, a root 800 wide, a panel of 200 and a button at 700, 900 passes the edge, so x
        // becomes 800 - 16 - 200 = 584.
        int x = at.x();
        if (x < 0)
            x = int(ui::px(16));
        else if (x + width > root->width())
            x = root->width() - int(ui::px(16)) - width;
        const int h = int(ui::px(height));
        // The panel stands above the button with a gap of 6: a button at y 500 and a height of 178
        // put its top at 500 - 178 - 6 = 316, again in unscaled units.
        panel->setGeometry(x, at.y() - h - int(ui::px(6)), width, h);
    };
    root->addOverlay(layer, placement);
    layer->show();
    panel->show();
    panel->raise();
}

// Builds a panel with one button per entry and hands it to openMenu, which takes ownership.
void HtmlEditorToolbar::openListMenu(ui::QuorinButton *anchor, const QList<std::pair<QString, std::function<void()>>> &entries,
                                     double height)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("editorToolbarMenu"));
    // Presses between the entries stay on the panel instead of closing it.
    panel->setAttribute(Qt::WA_NoMousePropagation);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, ui::themeScrimColor());
    panel->setPalette(palette);
    // The width set here is what the placement in openMenu reads; the height is worked out there
    // again from the unscaled value.
    panel->resize(int(ui::px(200)), int(ui::px(height)));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(0);
    QPointer<HtmlEditorToolbar> self(this);
    for (const auto &[label, action] : entries) {
        ui::QuorinButtonStyle style;
        style.padding = QMarginsF(10, 8, 10, 8);
        style.borderRadius = 4;
        style.cursor = Qt::PointingHandCursor;
        auto *entry = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scale, panel);
        entry->setObjectName(QStringLiteral("editorToolbarMenu_") + label);
        entry->setChild(new ui::TextLabel(label, [] { return ui::bodyLargeTextStyle(); }, ui::ThemeColor(&ui::themeOnSurfaceColor)));
        // The entry's action runs before the menu closes. It may have removed the toolbar, so the
        // guard is tested after it.
        entry->onTap = [self, action = action] {
            if (action)
                action();
            if (self)
                self->closeMenu();
        };
        column->addWidget(entry);
    }
    // Takes any height left over, so the entries keep to the top.
    column->addStretch();
    openMenu(anchor, panel, height);
}

void HtmlEditorToolbar::openColorDialog(ui::QuorinButton *anchor)
{
    QPointer<HtmlEditorToolbar> self(this);
    // Makes the handler for one command and the state field that mirrors it, so font and
    // background colour share the same steps. Unlike a list entry, it does not close the menu
    // itself.
    const auto chosen = [self](const QString &command, std::optional<QColor> EditorFormatState::*slot) {
        return [self, command, slot](std::optional<QColor> color) {
            if (!self || !self->m_editor)
                return;
            if (color) {
                self->m_editor->execCommand(command, editorColorArgument(*color));
            } else {
                // No colour is sent as two commands in this order: removeFormat strips the
                // formatting, then the colour command goes out with "initial" in place of a
                // hexadecimal value.
                self->m_editor->execCommand(QStringLiteral("removeFormat"), command);
                self->m_editor->execCommand(command, QStringLiteral("initial"));
            }
            self->m_state.*slot = color;
            self->refresh();
        };
    };
    // The picker starts from the colours in m_state, the last reported or chosen ones.
    auto *dialog = new EditorColorPickerDialog(MailColorPickerType::both, m_state.fontColor, m_state.backgroundColor,
                                               chosen(QStringLiteral("foreColor"), &EditorFormatState::fontColor),
                                               chosen(QStringLiteral("hiliteColor"), &EditorFormatState::backgroundColor));
    openMenu(anchor, dialog, 358);
}

// An empty url means a new link: the field starts empty and there is no remove button. The text
// appears just in the field's placeholder and is not edited here.
void HtmlEditorToolbar::openLinkPanel(ui::QuorinButton *anchor, const QString &url, const QString &text)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("editorLinkPanel"));
    panel->setAttribute(Qt::WA_NoMousePropagation);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, ui::themeScrimColor());
    panel->setPalette(palette);
    const int width = int(ui::px(300));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(int(ui::px(6)));
    auto *address = new QLineEdit(url, panel);
    address->setObjectName(QStringLiteral("editorLinkAddress"));
    address->setPlaceholderText(text.isEmpty() ? QStringLiteral("Link address") : QStringLiteral("Link address for \"") + text + QStringLiteral("\""));
    address->setFont(ui::bodyLargeTextStyle().font());
    column->addWidget(address);
    auto *problem = new QLabel(QStringLiteral("Links go to web (http, https) or mail addresses only"), panel);
    problem->setObjectName(QStringLiteral("editorLinkProblem"));
    problem->setWordWrap(true);
    problem->setFont(ui::bodySmallTextStyle().font());
    // Shown when an address is refused and hidden again at the next edit.
    problem->hide();
    column->addWidget(problem);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPointer<HtmlEditorToolbar> self(this);
    const auto textButton = [panel](const QString &name, const QString &label) {
        ui::QuorinButtonStyle style;
        style.padding = QMarginsF(10, 6, 10, 6);
        style.borderRadius = 4;
        style.cursor = Qt::PointingHandCursor;
        auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scale, panel);
        button->setObjectName(name);
        button->setChild(new ui::TextLabel(label, [] { return ui::labelLargeTextStyle(); }, ui::ThemeColor(&ui::themeOnSurfaceColor)));
        return button;
    };
    if (!url.isEmpty()) {
        ui::QuorinButton *remove = textButton(QStringLiteral("editorLinkRemove"), QStringLiteral("Remove link"));
        remove->onTap = [self] {
            if (!self || !self->m_editor)
                return;
            self->m_editor->evaluate(editor_script::removeLink());
            self->closeMenu();
        };
        buttons->addWidget(remove);
    }
    ui::QuorinButton *apply = textButton(QStringLiteral("editorLinkApply"), QStringLiteral("Apply"));
    const QPointer<QLineEdit> field(address);
    const QPointer<QLabel> shown(problem);
    // Shared by the Apply button and the Return key, so both check the address in the same way.
    const auto applyTyped = [self, field, shown] {
        if (!self || !self->m_editor || !field)
            return;
        // A refused address leaves the panel open with the typed text still in the field, so it
        // can be corrected.
        const std::optional<QString> checked = editorLinkAddress(field->text());
        if (!checked) {
            if (shown)
                shown->show();
            return;
        }
        // The address field has the keyboard at this point, so it goes back to the page before the
        // link script runs and the panel closes.
        if (QWidget *keys = self->m_editor->keyTarget())
            keys->setFocus(Qt::OtherFocusReason);
        self->m_editor->evaluate(editor_script::applyLink(*checked));
        self->closeMenu();
    };
    apply->onTap = applyTyped;
    // With the panel as context, the connection ends when the panel is deleted.
    QObject::connect(address, &QLineEdit::returnPressed, panel, applyTyped);
    auto *escape = new QAction(address);
    escape->setShortcut(Qt::Key_Escape);
    // Limits Escape to the moments when the address field has the focus, so the key keeps its
    // meaning elsewhere in the window.
    escape->setShortcutContext(Qt::WidgetShortcut);
    address->addAction(escape);
    QObject::connect(escape, &QAction::triggered, panel, [self] {
        if (self)
            self->closeMenu();
    });
    // textEdited reports typing and not changes made by the program, so the message goes away as
    // soon as the person starts correcting.
    QObject::connect(address, &QLineEdit::textEdited, panel, [shown] {
        if (shown)
            shown->hide();
    });
    buttons->addWidget(apply);
    column->addLayout(buttons);
    panel->resize(width, int(ui::px(112)));
    openMenu(anchor, panel, 112);
    address->setFocus(Qt::OtherFocusReason);
}

void HtmlEditorToolbar::insertImage()
{
    const QString path = QFileDialog::getOpenFileName(window(), QString(), QString(),
                                                      QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"));
    // An empty path means the dialog was cancelled. The editor is tested after the dialog because
    // other events are handled while it is open.
    if (path.isEmpty() || !m_editor)
        return;
    QFile file(path);
    // A picture that cannot be read is passed over without a message.
    if (!file.open(QIODevice::ReadOnly))
        return;
    // The picture travels inside the mail's HTML as base64, which turns 3 bytes into 4 characters:
    // a 3 MB file adds about 4 MB of text.
    m_editor->pasteHtml(editorImageHtml(path, file.readAll()));
}

void HtmlEditorToolbar::attachFiles()
{
    const QStringList paths = QFileDialog::getOpenFileNames(window());
    // Cancelling gives an empty list and the callback is not called.
    if (paths.isEmpty())
        return;
    QList<MailFileEntity> files;
    for (const QString &path : paths)
        files << pickedFile(path);
    // All picked files go out in one call, in the order the dialog returned them.
    if (m_onFilesAttached)
        m_onFilesAttached(files);
}

} // namespace quorin::mail_ui
