#include "app/features/mail/ui/compose/compose_overlay.h"

#include "app/core/state/provider.h"
#include "app/features/mail/application/mail_compose.h"
#include "app/features/mail/application/mail_draft_list_controller.h"
#include "app/features/mail/ui/compose/compose_window.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/root_host.h"
#include "app/ui/snack.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorin::mail_ui {

namespace {

constexpr char32_t kDropGlyph = 59423, kReopenGlyph = 59530;

} // namespace

ComposeOverlay &ComposeOverlay::instance()
{
    static ComposeOverlay overlay;
    return overlay;
}

QSize ComposeOverlay::windowSize(const QSize &size)
{
    return QSize(std::min(size.width() - 264, 660), std::min(size.height() - 24, 660));
}

void ComposeOverlay::openComposeWindow(state::ProviderContainer &container, const ComposeRequest &request)
{
    ui::RootHost *root = ui::UiGlobals::rootHost();
    if (!root || container.isDisposed())
        return;
    if (m_window && m_container != &container) {
        // Another signed-in state: its window goes with it.
        delete m_window.data();
        delete m_dock.data();
    }
    if (m_window && m_open)
        m_window->leave(false);
    if (m_release)
        m_release->stop();
    m_container = &container;
    m_open = true;
    ui::UiGlobals::setComposeOpenSource([] { return ComposeOverlay::instance().isOpen(); });
    if (!m_window) {
        m_window = new ComposeMailWindow(container, root);
        m_window->onCloseRequested = [](bool closedWithCloseControl) {
            ComposeOverlay::instance().closeComposeWindow(closedWithCloseControl);
        };
    }
    ui::OverlayPlacement placement;
    placement.place = [] { ComposeOverlay::instance().place(); };
    root->addOverlay(m_window, placement);
    showDock(container);
    m_window->setUp(request);
    m_window->show();
    m_window->raise();
    place();
}

void ComposeOverlay::closeComposeWindow(bool closedWithCloseControl)
{
    if (!m_open)
        return;
    m_open = false;
    ++m_closeCount;
    if (m_window) {
        m_window->leave(closedWithCloseControl);
        // The window stays, hidden, with its editor page set up: the next one starts in it
        // at once. What it held goes from the page now.
        m_window->editor()->restart(QString());
        if (ui::RootHost *root = ui::UiGlobals::rootHost())
            root->removeOverlay(m_window);
        m_window->hide();
        if (!m_release) {
            m_release = new QTimer(qApp);
            m_release->setSingleShot(true);
            m_release->setInterval(kKeptWindowMs);
            QObject::connect(m_release, &QTimer::timeout, qApp, [] { ComposeOverlay::instance().releaseKeptWindow(); });
        }
        m_release->start();
    }
    place();
    if (QWidget *focus = ui::UiGlobals::shellFocusWidget())
        focus->setFocus();
}

void ComposeOverlay::releaseKeptWindow()
{
    if (m_open || !m_window)
        return;
    delete m_window.data();
}

void ComposeOverlay::showDock(state::ProviderContainer &container)
{
    ui::RootHost *root = ui::UiGlobals::rootHost();
    if (!root)
        return;
    if (m_dock && m_container != &container) {
        delete m_dock.data();
    }
    m_container = &container;
    if (!m_dock) {
        m_dock = new DraftsDock(container, root);
        ui::OverlayPlacement placement;
        placement.place = [] { ComposeOverlay::instance().place(); };
        root->addOverlay(m_dock, placement);
    }
    m_dock->refresh();
    place();
}

void ComposeOverlay::place()
{
    ui::RootHost *root = ui::UiGlobals::rootHost();
    if (!root)
        return;
    const QSize size = windowSize(root->size());
    if (m_window && m_open) {
        m_window->setGeometry(root->width() - size.width(), root->height() - size.height(), size.width(), size.height());
        m_window->raise();
    }
    if (m_dock)
        m_dock->placeIn(root->size(), m_window && m_open);
}

DraftsDock::DraftsDock(state::ProviderContainer &container, QWidget *parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("draftsDock"));
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    const QPointer<DraftsDock> self(this);
    m_drafts = container.listen(mailDraftListControllerProvider, [self](const auto *, const auto &) {
        if (self)
            self->refresh();
    });
}

void DraftsDock::refresh()
{
    while (QLayoutItem *item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_container.isDisposed())
        return;
    const auto state = m_container.read(mailDraftListControllerProvider);
    const QList<MailEntity> drafts = state.valueOrNull() ? *state.valueOrNull() : QList<MailEntity>();
    const QPointer<DraftsDock> self(this);
    for (qsizetype i = 0; i < drafts.size(); ++i) {
        const MailEntity draft = drafts.at(i);
        auto *entry = new QWidget(this);
        entry->setObjectName(QStringLiteral("draftsDockEntry"));
        entry->setAutoFillBackground(true);
        ui::onStyleChanged(entry, [entry] {
            QPalette palette = entry->palette();
            palette.setColor(QPalette::Window, ui::themeOutlineColor());
            entry->setPalette(palette);
        });
        entry->setFixedSize(int(ui::px(240)), int(ui::px(40)));
        auto *row = new QHBoxLayout(entry);
        row->setContentsMargins(int(ui::px(6)), 0, 0, 0);
        ui::QuorinButtonStyle dropStyle;
        dropStyle.padding = QMarginsF(6, 6, 6, 6);
        dropStyle.borderRadius = 4;
        auto *drop = new ui::QuorinButton(dropStyle, ui::QuorinButtonAnimationType::scaleAndOpacity, entry);
        drop->setObjectName(QStringLiteral("draftsDockDrop"));
        drop->setChild(new ui::IconView(kDropGlyph, 16, ui::ThemeColor(&ui::themeOnBackgroundColor)));
        drop->onTap = [self, draft] {
            if (self && !self->m_container.isDisposed())
                self->m_container.notifier(mailDraftListControllerProvider)->removeDraft(draft);
        };
        row->addWidget(drop);
        ui::QuorinButtonStyle openStyle;
        openStyle.cursor = Qt::PointingHandCursor;
        auto *open = new ui::QuorinButton(openStyle, ui::QuorinButtonAnimationType::scale, entry);
        open->setObjectName(QStringLiteral("draftsDockOpen"));
        auto *content = new QWidget;
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(int(ui::px(6)), 0, int(ui::px(6)), 0);
        const QString subject = draft.composedSubject.value_or(draft.subject().value_or(QString()));
        auto *title = new ui::TextLabel(subject.isEmpty() ? QStringLiteral("New Message") : subject,
                                        [] { return ui::titleSmallTextStyle(); }, ui::ThemeColor(&ui::themeOnBackgroundColor), content);
        title->setObjectName(QStringLiteral("draftsDockTitle"));
        line->addWidget(title, 1);
        line->addWidget(new ui::IconView(kReopenGlyph, 16, ui::ThemeColor(&ui::themeOnBackgroundColor), content));
        open->setChild(content);
        open->onTap = [self, draft] {
            // A draft still on its way to being stored has no id yet: nothing to open.
            if (!self || self->m_container.isDisposed() || !draft.draftId)
                return;
            state::ProviderContainer &container = self->m_container;
            ComposeOverlay::instance().openComposeWindow(container, composeRequestOfDraft(draft, true));
            container.notifier(mailDraftListControllerProvider)->removeDraft(draft);
        };
        row->addWidget(open, 1);
        layout()->addWidget(entry);
    }
    adjustSize();
    setVisible(!drafts.isEmpty());
    if (ui::RootHost *root = ui::UiGlobals::rootHost())
        placeIn(root->size(), ComposeOverlay::instance().isOpen());
}

void DraftsDock::placeIn(const QSize &root, bool windowShown)
{
    const int entries = layout()->count();
    const int height = std::min(int(ui::px(40)) * entries, int(ui::px(200)));
    const int width = int(ui::px(240));
    const int gap = windowShown ? ComposeOverlay::windowSize(root).width() + int(ui::px(12)) : int(ui::px(24));
    setGeometry(root.width() - gap - width, root.height() - height, width, height);
    raise();
    // Snacks stand above the dock: their actions (a sent mail's "Undo") stay reachable.
    for (const int index : ui::SnackOverlay::liveIndices()) {
        if (ui::SnackCard *card = ui::SnackOverlay::cardAt(index))
            card->raise();
    }
}

} // namespace quorin::mail_ui
